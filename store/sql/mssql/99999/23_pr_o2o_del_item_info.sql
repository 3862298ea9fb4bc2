pr_o2o_del_item_info
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @item_no varchar(20)
as
-- Deletes an item (of every platform when @platid is '0') and records the deletion (item,
-- platform, product, branch) for each platform that must learn of it: '1' and '2' for '0'.
begin
  set nocount on
  delete from o2o_t_item_info
   where wmid = @wmid and softId = @softid and branch_no = @branch_no and item_no = @item_no
     and (@platid = '0' or platId = @platid)

  declare @plats table (platId varchar(2))
  if @platid = '0'
    insert into @plats (platId) select '1' union all select '2'
  else
    insert into @plats (platId) values (@platid)

  update r set del_date = getdate()
    from o2o_t_delete_record r
    join @plats p on r.del_key2 = p.platId
   where r.del_table = 'o2o_t_item_info' and r.del_flag = 0 and r.del_key1 = @item_no
     and r.del_key3 = @softid and r.del_key4 = @branch_no and r.del_key5 = ''

  insert into o2o_t_delete_record (del_table, del_key1, del_key2, del_key3, del_key4, del_key5, del_flag, del_date)
  select 'o2o_t_item_info', @item_no, p.platId, @softid, @branch_no, '', 0, getdate()
    from @plats p
   where not exists (select 1 from o2o_t_delete_record r
                      where r.del_table = 'o2o_t_item_info' and r.del_flag = 0 and r.del_key1 = @item_no
                        and r.del_key2 = p.platId and r.del_key3 = @softid and r.del_key4 = @branch_no
                        and r.del_key5 = '')
end
