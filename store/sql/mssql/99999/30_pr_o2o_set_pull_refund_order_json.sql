pr_o2o_set_pull_refund_order_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @orderId varchar(60),
  @json_data nvarchar(max)
as
-- Saves a pulled refund order. A missing order type is a full refund ('1'), a missing refund state 0.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_order_type nvarchar(max)
  declare @j_total nvarchar(max)
  declare @j_refundType nvarchar(max)
  declare @j_refundMemo nvarchar(max)
  declare @j_original_id nvarchar(max)
  declare @j_last_change nvarchar(max)
  declare @j_create_date nvarchar(max)
  declare @j_modify_date nvarchar(max)
  select @j_order_type = StringValue from @j where NAME = 'order_type'
  select @j_total = StringValue from @j where NAME = 'total'
  select @j_refundType = StringValue from @j where NAME = 'refundType'
  select @j_refundMemo = StringValue from @j where NAME = 'refundMemo'
  select @j_original_id = StringValue from @j where NAME = 'original_id'
  select @j_last_change = StringValue from @j where NAME = 'last_change'
  select @j_create_date = StringValue from @j where NAME = 'create_date'
  select @j_modify_date = StringValue from @j where NAME = 'modify_date'
  -- A text longer than its column is cut to the column's size (as the embedded store does)
  -- instead of failing the whole save.
  set @j_order_type = convert(varchar(2), @j_order_type)
  set @j_refundMemo = convert(nvarchar(200), @j_refundMemo)
  set @j_original_id = convert(varchar(60), @j_original_id)
  set @j_order_type = isnull(nullif(@j_order_type, ''), '1')
  set @j_refundType = isnull(nullif(@j_refundType, ''), '0')
  if exists (select 1 from o2o_t_refund_order where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId)
    update o2o_t_refund_order set
      order_type = isnull(@j_order_type, order_type),
      total = case when @j_total is null then total else nullif(@j_total, '') end,
      refundType = case when @j_refundType is null then refundType else nullif(@j_refundType, '') end,
      refundMemo = isnull(@j_refundMemo, refundMemo),
      original_id = isnull(@j_original_id, original_id),
      last_change = case when @j_last_change is null then last_change else nullif(@j_last_change, '') end,
      create_date = case when @j_create_date is null then create_date else convert(datetime, nullif(@j_create_date, ''), 121) end,
      modify_date = case when @j_modify_date is null then modify_date else convert(datetime, nullif(@j_modify_date, ''), 121) end
     where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId
  else
    insert into o2o_t_refund_order (wmid, platId, softId, branch_no, orderId, order_type, total, refundType, refundMemo, original_id, last_change, create_date, modify_date)
    values (@wmid,
            @platid,
            @softid,
            @branch_no,
            @orderId,
            @j_order_type,
            nullif(@j_total, ''),
            nullif(@j_refundType, ''),
            @j_refundMemo,
            @j_original_id,
            nullif(@j_last_change, ''),
            convert(datetime, nullif(@j_create_date, ''), 121),
            convert(datetime, nullif(@j_modify_date, ''), 121))
end
