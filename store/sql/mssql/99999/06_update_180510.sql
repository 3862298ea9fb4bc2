-- Order lines carry the barcode of their POS item.
if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_order_detail') and name = 'item_barcode')
  alter table o2o_t_order_detail add item_barcode varchar(100) null
go
