pr_o2o_item_adpter_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @item_no varchar(20),
  @json_data nvarchar(max)
as
-- Saves a POS item of the catalogue. Its last_change is the current upload cursor of the items,
-- so the next upload takes it; a minimum order below 1 becomes 1. The platform dish fields
-- (item_plat_no, is_maped) belong to the mapping and are not written here; an insert leaves the
-- platform dish code empty.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_item_subno nvarchar(max)
  declare @j_cls_no nvarchar(max)
  declare @j_item_name nvarchar(max)
  declare @j_item_pycode nvarchar(max)
  declare @j_item_price nvarchar(max)
  declare @j_item_sale_price nvarchar(max)
  declare @j_item_unit nvarchar(max)
  declare @j_item_spec nvarchar(max)
  declare @j_item_barcode nvarchar(max)
  declare @j_item_plat_name nvarchar(max)
  declare @j_sku_id nvarchar(max)
  declare @j_is_soldout nvarchar(max)
  declare @j_box_num nvarchar(max)
  declare @j_box_price nvarchar(max)
  declare @j_remark nvarchar(max)
  declare @j_min_order nvarchar(max)
  declare @j_item_sort nvarchar(max)
  select @j_item_subno = StringValue from @j where NAME = 'item_subno'
  select @j_cls_no = StringValue from @j where NAME = 'cls_no'
  select @j_item_name = StringValue from @j where NAME = 'item_name'
  select @j_item_pycode = StringValue from @j where NAME = 'item_pycode'
  select @j_item_price = StringValue from @j where NAME = 'item_price'
  select @j_item_sale_price = StringValue from @j where NAME = 'item_sale_price'
  select @j_item_unit = StringValue from @j where NAME = 'item_unit'
  select @j_item_spec = StringValue from @j where NAME = 'item_spec'
  select @j_item_barcode = StringValue from @j where NAME = 'item_barcode'
  select @j_item_plat_name = StringValue from @j where NAME = 'item_plat_name'
  select @j_sku_id = StringValue from @j where NAME = 'sku_id'
  select @j_is_soldout = StringValue from @j where NAME = 'is_soldout'
  select @j_box_num = StringValue from @j where NAME = 'box_num'
  select @j_box_price = StringValue from @j where NAME = 'box_price'
  select @j_remark = StringValue from @j where NAME = 'remark'
  select @j_min_order = StringValue from @j where NAME = 'min_order'
  select @j_item_sort = StringValue from @j where NAME = 'item_sort'
  declare @last_change int
  set @last_change = dbo.fn_o2o_get_trans_maxchange1(@wmid, @platid, @softid, @branch_no, 'o2o_t_item_info', 'BI')
  if isnull(convert(int, nullif(@j_min_order, '')), 0) < 1 set @j_min_order = '1'
  if exists (select 1 from o2o_t_item_info where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and item_no = @item_no)
    update o2o_t_item_info set
      item_subno = isnull(@j_item_subno, item_subno),
      cls_no = isnull(@j_cls_no, cls_no),
      item_name = isnull(@j_item_name, item_name),
      item_pycode = isnull(@j_item_pycode, item_pycode),
      item_price = case when @j_item_price is null then item_price else nullif(@j_item_price, '') end,
      item_sale_price = case when @j_item_sale_price is null then item_sale_price else nullif(@j_item_sale_price, '') end,
      item_unit = isnull(@j_item_unit, item_unit),
      item_spec = isnull(@j_item_spec, item_spec),
      item_barcode = isnull(@j_item_barcode, item_barcode),
      item_plat_name = isnull(@j_item_plat_name, item_plat_name),
      sku_id = isnull(@j_sku_id, sku_id),
      is_soldout = case when @j_is_soldout is null then is_soldout else nullif(@j_is_soldout, '') end,
      box_num = case when @j_box_num is null then box_num else nullif(@j_box_num, '') end,
      box_price = case when @j_box_price is null then box_price else nullif(@j_box_price, '') end,
      remark = isnull(@j_remark, remark),
      min_order = case when @j_min_order is null then min_order else nullif(@j_min_order, '') end,
      item_sort = case when @j_item_sort is null then item_sort else nullif(@j_item_sort, '') end,
      last_change = @last_change,
      modify_date = getdate()
     where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and item_no = @item_no
  else
    insert into o2o_t_item_info (wmid, platId, softId, branch_no, item_no, item_plat_no, is_maped, item_subno, cls_no, item_name, item_pycode, item_price, item_sale_price, item_unit, item_spec, item_barcode, item_plat_name, sku_id, is_soldout, box_num, box_price, remark, min_order, item_sort, last_change, create_date, modify_date)
    values (@wmid,
            @platid,
            @softid,
            @branch_no,
            @item_no,
            '',
            0,
            isnull(@j_item_subno, @item_no),
            @j_cls_no,
            @j_item_name,
            @j_item_pycode,
            nullif(@j_item_price, ''),
            nullif(@j_item_sale_price, ''),
            @j_item_unit,
            @j_item_spec,
            @j_item_barcode,
            @j_item_plat_name,
            @j_sku_id,
            nullif(@j_is_soldout, ''),
            nullif(@j_box_num, ''),
            nullif(@j_box_price, ''),
            @j_remark,
            nullif(@j_min_order, ''),
            nullif(@j_item_sort, ''),
            @last_change,
            getdate(),
            getdate())
end
