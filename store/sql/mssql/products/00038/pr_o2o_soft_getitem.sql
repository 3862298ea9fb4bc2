pr_o2o_soft_getitem @softid varchar(20), @branch_no varchar(6), @cls_no varchar(15), @item_like nvarchar(100)
-- Active POS items with a category and a unit, of one category when given, matched on number, barcode,
-- name or short name containing the search text when given; ordered by category, then item number.
as
begin
  set nocount on

  select cast(i.item_id as varchar(20)) as item_no, i.item_subno, i.cls_no, i.item_name, i.py_code as item_pycode,
    '' as item_brand, i.unit_no as item_unit, i.item_size as item_spec, i.sale_prc as item_price,
    i.sale_prc as item_sale_price, isnull(i.item_barcode,'') as item_barcode
  from bi_item i
  where i.item_id<>0 and i.item_status='01' and i.item_flag in ('00','04') and isnull(i.cls_no,'')<>''
    and isnull(i.unit_no,'')<>''
    and (isnull(@cls_no,'')='' or i.cls_no=@cls_no)
    and (isnull(@item_like,'')='' or i.item_subno like '%'+@item_like+'%'
      or isnull(i.item_barcode,'') like '%'+@item_like+'%' or i.item_name like '%'+@item_like+'%'
      or i.py_code like '%'+@item_like+'%')
  order by i.cls_no, i.item_subno
end
