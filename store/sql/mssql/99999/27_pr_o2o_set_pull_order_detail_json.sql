pr_o2o_set_pull_order_detail_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @orderId varchar(60),
  @item_no varchar(50),
  @sku_id varchar(50),
  @json_data nvarchar(max)
as
-- Saves a line of a pulled order, keyed by shop, order, line number, basket, item and SKU.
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
  declare @j_item_discount nvarchar(max)
  declare @j_item_spec nvarchar(max)
  declare @j_item_prop nvarchar(max)
  declare @j_box_num nvarchar(max)
  declare @j_box_price nvarchar(max)
  declare @j_cart_type nvarchar(max)
  declare @j_cart_name nvarchar(max)
  declare @j_last_change nvarchar(max)
  declare @j_item_barcode nvarchar(max)
  declare @j_org_price nvarchar(max)
  declare @j_order_sort nvarchar(max)
  declare @j_cart_id nvarchar(max)
  select @j_item_name = StringValue from @j where NAME = 'item_name'
  select @j_item_qty = StringValue from @j where NAME = 'item_qty'
  select @j_item_price = StringValue from @j where NAME = 'item_price'
  select @j_item_unit = StringValue from @j where NAME = 'item_unit'
  select @j_item_discount = StringValue from @j where NAME = 'item_discount'
  select @j_item_spec = StringValue from @j where NAME = 'item_spec'
  select @j_item_prop = StringValue from @j where NAME = 'item_prop'
  select @j_box_num = StringValue from @j where NAME = 'box_num'
  select @j_box_price = StringValue from @j where NAME = 'box_price'
  select @j_cart_type = StringValue from @j where NAME = 'cart_type'
  select @j_cart_name = StringValue from @j where NAME = 'cart_name'
  select @j_last_change = StringValue from @j where NAME = 'last_change'
  select @j_item_barcode = StringValue from @j where NAME = 'item_barcode'
  select @j_org_price = StringValue from @j where NAME = 'org_price'
  select @j_order_sort = StringValue from @j where NAME = 'order_sort'
  select @j_cart_id = StringValue from @j where NAME = 'cart_id'
  -- A text longer than its column is cut to the column's size (as the embedded store does)
  -- instead of failing the whole save.
  set @j_item_name = convert(varchar(200), @j_item_name)
  set @j_item_qty = convert(varchar(50), @j_item_qty)
  set @j_item_unit = convert(varchar(10), @j_item_unit)
  set @j_item_spec = convert(varchar(50), @j_item_spec)
  set @j_item_prop = convert(varchar(50), @j_item_prop)
  set @j_cart_type = convert(varchar(8), @j_cart_type)
  set @j_cart_name = convert(varchar(50), @j_cart_name)
  set @j_item_barcode = convert(varchar(100), @j_item_barcode)
  declare @order_sort int
  set @order_sort = isnull(convert(int, nullif(@j_order_sort, '')), 1)
  declare @cart_id int
  set @cart_id = isnull(convert(int, nullif(@j_cart_id, '')), 0)
  -- The original price is the price the platform charged; the barcode is the POS item's.
  set @j_org_price = @j_item_price
  declare @barcode varchar(100)
  select top 1 @barcode = item_barcode from o2o_t_item_info
   where item_no = @item_no and isnull(item_barcode, '') <> '' order by platId
  if @barcode is not null set @j_item_barcode = @barcode
  if exists (select 1 from o2o_t_order_detail where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId and order_sort = @order_sort and cart_id = @cart_id and item_no = @item_no and sku_id = isnull(@sku_id, ''))
    update o2o_t_order_detail set
      item_name = isnull(@j_item_name, item_name),
      item_qty = isnull(@j_item_qty, item_qty),
      item_price = case when @j_item_price is null then item_price else nullif(@j_item_price, '') end,
      item_unit = isnull(@j_item_unit, item_unit),
      item_discount = case when @j_item_discount is null then item_discount else nullif(@j_item_discount, '') end,
      item_spec = isnull(@j_item_spec, item_spec),
      item_prop = isnull(@j_item_prop, item_prop),
      box_num = case when @j_box_num is null then box_num else nullif(@j_box_num, '') end,
      box_price = case when @j_box_price is null then box_price else nullif(@j_box_price, '') end,
      cart_type = isnull(@j_cart_type, cart_type),
      cart_name = isnull(@j_cart_name, cart_name),
      last_change = case when @j_last_change is null then last_change else nullif(@j_last_change, '') end,
      item_barcode = isnull(@j_item_barcode, item_barcode),
      org_price = case when @j_org_price is null then org_price else nullif(@j_org_price, '') end
     where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId and order_sort = @order_sort and cart_id = @cart_id and item_no = @item_no and sku_id = isnull(@sku_id, '')
  else
    insert into o2o_t_order_detail (wmid, platId, softId, branch_no, orderId, order_sort, cart_id, item_no, sku_id, item_name, item_qty, item_price, item_unit, item_discount, item_spec, item_prop, box_num, box_price, cart_type, cart_name, last_change, item_barcode, org_price)
    values (@wmid,
            @platid,
            @softid,
            @branch_no,
            @orderId,
            @order_sort,
            @cart_id,
            @item_no,
            isnull(@sku_id, ''),
            @j_item_name,
            @j_item_qty,
            nullif(@j_item_price, ''),
            @j_item_unit,
            nullif(@j_item_discount, ''),
            @j_item_spec,
            @j_item_prop,
            nullif(@j_box_num, ''),
            nullif(@j_box_price, ''),
            @j_cart_type,
            @j_cart_name,
            nullif(@j_last_change, ''),
            @j_item_barcode,
            nullif(@j_org_price, ''))
end
