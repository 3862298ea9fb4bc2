pr_o2o_item_copyinfo @wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6), @item_no varchar(20)
-- Copies a POS item, its category and its pictures into the o2o tables. An item without category is
-- skipped silently; category '0' or an empty unit is refused with an error naming the item. The item's
-- last_change is the item transfer cursor + 1, and a copy of a copied item raises it at least by 1; a
-- new row starts unmapped, not sold out, minimum order 1.
as
begin
  set nocount on

  declare @cls_no varchar(15), @cls_name varchar(60), @unit_no varchar(30), @last_change int, @rc int
  select @cls_no=isnull(item_clsno,''), @unit_no=isnull(unit_no,'') from bi_t_item_info where item_no=@item_no
  if @@rowcount=0
  begin
    raiserror(N'商品[%s]不存在',16,1,@item_no)
    return 1
  end
  if @cls_no='' return 0
  if @cls_no='0'
  begin
    raiserror(N'商品[%s]的类别不能为0',16,1,@item_no)
    return 1
  end
  if ltrim(rtrim(@unit_no))=''
  begin
    raiserror(N'商品[%s]的单位不能为空',16,1,@item_no)
    return 1
  end
  exec @rc=pr_o2o_item_cls_copyinfo @wmid, @platid, @softid, @branch_no, @cls_no
  if @rc<>0 return @rc
  set @last_change=dbo.fn_o2o_get_trans_maxchange1(@wmid,@platid,@softid,@branch_no,'o2o_t_item_info','BI')+1
  if exists(select 1 from o2o_t_item_info where wmid=@wmid and platId=@platid and softId=@softid
      and branch_no=@branch_no and item_no=@item_no)
    update a set item_name=b.item_name, cls_no=b.item_clsno, item_price=b.sale_price, item_sale_price=b.sale_price,
      item_unit=b.unit_no, item_barcode=b.item_no, item_spec=b.item_size, item_pycode=b.item_subname,
      last_change=case when isnull(a.last_change,0)+1>@last_change then isnull(a.last_change,0)+1 else @last_change end,
      modify_date=getdate()
    from o2o_t_item_info a, bi_t_item_info b
    where a.wmid=@wmid and a.platId=@platid and a.softId=@softid and a.branch_no=@branch_no and a.item_no=@item_no
      and b.item_no=@item_no
  else
    insert into o2o_t_item_info(wmid, platId, softId, branch_no, item_no, item_subno, cls_no, item_name, item_pycode,
      item_price, item_sale_price, item_unit, item_spec, item_barcode, item_plat_no, sku_id, is_maped, is_soldout,
      box_num, box_price, remark, min_order, item_sort, last_change, create_date, modify_date)
    select @wmid, @platid, @softid, @branch_no, @item_no, isnull(item_subno,''), item_clsno, item_name, item_subname,
      sale_price, sale_price, unit_no, item_size, item_no, '', '', 0, 0, 0, 0, '', 1, 0, @last_change,
      getdate(), getdate()
    from bi_t_item_info where item_no=@item_no
  exec @rc=pr_o2o_item_pic_copyinfo @wmid, @platid, @softid, @branch_no, @item_no
  return @rc
end
