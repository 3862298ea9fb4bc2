-- Order lines and refund lines are numbered (order_sort): the number joins the key, so one order
-- may hold the same item twice. Statements that name the new column run through exec(), because
-- the whole script is compiled as one batch before the column exists.
if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_order_detail') and name = 'order_sort')
begin
  alter table o2o_t_order_detail add order_sort int not null
    constraint DF_o2o_t_order_detail_order_sort default 1
  declare @pk_detail sysname
  select @pk_detail = name from sysobjects where xtype = 'PK' and parent_obj = Object_id(N'o2o_t_order_detail')
  if @pk_detail is not null
    exec ('alter table o2o_t_order_detail drop constraint ' + @pk_detail)
  exec ('alter table o2o_t_order_detail add constraint PK_o2o_t_order_detail primary key '
      + '(wmid, platId, softId, branch_no, orderId, cart_id, order_sort, item_no, sku_id)')
end
go

if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_refund_order_detail') and name = 'order_sort')
begin
  alter table o2o_t_refund_order_detail add order_sort int not null
    constraint DF_o2o_t_refund_order_detail_order_sort default 1
  declare @pk_refund sysname
  select @pk_refund = name from sysobjects where xtype = 'PK' and parent_obj = Object_id(N'o2o_t_refund_order_detail')
  if @pk_refund is not null
    exec ('alter table o2o_t_refund_order_detail drop constraint ' + @pk_refund)
  exec ('alter table o2o_t_refund_order_detail add constraint PK_o2o_t_refund_order_detail primary key '
      + '(wmid, platId, softId, branch_no, orderId, order_sort, item_no, sku_id)')
end
go
