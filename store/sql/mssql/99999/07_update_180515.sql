-- Order lines keep their original price beside the price charged.
if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_order_detail') and name = 'org_price')
  alter table o2o_t_order_detail add org_price numeric(18, 5) null
go
