pr_o2o_set_pull_refund_order_detail_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @orderId varchar(60),
  @item_no varchar(50),
  @sku_id varchar(50),
  @json_data nvarchar(max)
as
-- Saves a line of a pulled refund order, keyed by shop, order, line number, item and SKU.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_item_name nvarchar(max)
  declare @j_item_qty nvarchar(max)
  declare @j_item_price nvarchar(max)
  declare @j_item_unit nvarchar(max)
  declare @j_item_spec nvarchar(max)
  declare @j_item_prop nvarchar(max)
  declare @j_box_num nvarchar(max)
  declare @j_box_price nvarchar(max)
  declare @j_last_change nvarchar(max)
  declare @j_order_sort nvarchar(max)
  select @j_item_name = StringValue from @j where NAME = 'item_name'
  select @j_item_qty = StringValue from @j where NAME = 'item_qty'
  select @j_item_price = StringValue from @j where NAME = 'item_price'
  select @j_item_unit = StringValue from @j where NAME = 'item_unit'
  select @j_item_spec = StringValue from @j where NAME = 'item_spec'
  select @j_item_prop = StringValue from @j where NAME = 'item_prop'
  select @j_box_num = StringValue from @j where NAME = 'box_num'
  select @j_box_price = StringValue from @j where NAME = 'box_price'
  select @j_last_change = StringValue from @j where NAME = 'last_change'
  select @j_order_sort = StringValue from @j where NAME = 'order_sort'
  -- A text longer than its column is cut to the column's size (as the embedded store does)
  -- instead of failing the whole save.
  set @j_item_name = convert(varchar(200), @j_item_name)
  set @j_item_qty = convert(varchar(50), @j_item_qty)
  set @j_item_unit = convert(varchar(10), @j_item_unit)
  set @j_item_spec = convert(varchar(50), @j_item_spec)
  set @j_item_prop = convert(varchar(50), @j_item_prop)
  declare @order_sort int
  set @order_sort = isnull(convert(int, nullif(@j_order_sort, '')), 1)
  if exists (select 1 from o2o_t_refund_order_detail where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId and order_sort = @order_sort and item_no = @item_no and sku_id = isnull(@sku_id, ''))
    update o2o_t_refund_order_detail set
      item_name = isnull(@j_item_name, item_name),
      item_qty = isnull(@j_item_qty, item_qty),
      item_price = case when @j_item_price is null then item_price else nullif(@j_item_price, '') end,
      item_unit = isnull(@j_item_unit, item_unit),
      item_spec = isnull(@j_item_spec, item_spec),
      item_prop = isnull(@j_item_prop, item_prop),
      box_num = case when @j_box_num is null then box_num else nullif(@j_box_num, '') end,
      box_price = case when @j_box_price is null then box_price else nullif(@j_box_price, '') end,
      last_change = case when @j_last_change is null then last_change else nullif(@j_last_change, '') end
     where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId and order_sort = @order_sort and item_no = @item_no and sku_id = isnull(@sku_id, '')
  else
    insert into o2o_t_refund_order_detail (wmid, platId, softId, branch_no, orderId, order_sort, item_no, sku_id, item_name, item_qty, item_price, item_unit, item_spec, item_prop, box_num, box_price, last_change)
    values (@wmid,
            @platid,
            @softid,
            @branch_no,
            @orderId,
            @order_sort,
            @item_no,
            isnull(@sku_id, ''),
            @j_item_name,
            @j_item_qty,
            nullif(@j_item_price, ''),
            @j_item_unit,
            @j_item_spec,
            @j_item_prop,
            nullif(@j_box_num, ''),
            nullif(@j_box_price, ''),
            nullif(@j_last_change, ''))
end
