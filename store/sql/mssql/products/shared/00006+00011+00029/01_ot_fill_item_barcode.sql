-- Fills the empty barcodes of the copied items and of the takeaway order lines from the POS items. In
-- this back office the item number is the item's barcode. Guarded: runs only when the POS item table
-- and the barcode columns exist, and touches only empty barcodes, so it can run again.

if exists(select 1 from sysobjects where name='bi_t_item_info' and xtype='U')
  and exists(select 1 from syscolumns where id=object_id(N'o2o_t_item_info') and name='item_barcode')
begin
  exec(N'update a set item_barcode=b.item_no from o2o_t_item_info a, bi_t_item_info b
    where a.item_no=b.item_no and isnull(a.item_barcode,'''')=''''')
end
if exists(select 1 from sysobjects where name='bi_t_item_info' and xtype='U')
  and exists(select 1 from syscolumns where id=object_id(N'o2o_t_order_detail') and name='item_barcode')
begin
  exec(N'update a set item_barcode=b.item_no from o2o_t_order_detail a, bi_t_item_info b
    where a.item_no=b.item_no and isnull(a.item_barcode,'''')=''''')
end
