pr_o2o_soft_getitem @softid varchar(20), @branch_no varchar(6), @cls_no varchar(15), @item_like nvarchar(100)
-- Shown POS items with a category and a unit, of one category when given, matched on number, barcode,
-- name or short name containing the search text when given; ordered by category, then item number.
as
begin
  set nocount on

  select i.item_no, i.item_subno, i.item_clsno as cls_no, i.item_name, i.item_subname as item_pycode,
    '' as item_brand, i.unit_no as item_unit, i.item_size as item_spec, i.sale_price as item_price,
    i.sale_price as item_sale_price, isnull(i.barcode,'') as item_barcode
  from bi_t_item_info i
  where isnull(i.display_flag,'1')='1' and isnull(i.item_clsno,'')<>'' and isnull(i.unit_no,'')<>''
    and (isnull(@cls_no,'')='' or i.item_clsno=@cls_no)
    and (isnull(@item_like,'')='' or i.item_no like '%'+@item_like+'%' or isnull(i.barcode,'') like '%'+@item_like+'%'
      or i.item_name like '%'+@item_like+'%' or i.item_subname like '%'+@item_like+'%')
  order by i.item_clsno, i.item_no
end
