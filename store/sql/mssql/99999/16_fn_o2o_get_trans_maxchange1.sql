fn_o2o_get_trans_maxchange1(@wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6),
  @trans_table varchar(40), @trans_type varchar(2))
returns int
as
-- The transfer cursor (transed_maxchange1) of a table and kind ("BI" when empty), 0 when there is
-- none. The cursor is matched on table and kind only.
begin
  declare @value int
  if isnull(@trans_type, '') = '' set @trans_type = 'BI'
  select @value = max(transed_maxchange1)
    from o2o_t_trans_record
   where trans_table = @trans_table and trans_type = @trans_type
  return isnull(@value, 0)
end
