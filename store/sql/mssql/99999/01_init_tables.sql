-- The o2o tables (all but the print templates) as first created. Later columns come with the
-- update scripts. Every creation is guarded, so the script can run again without effect.
if not exists (select 1 from sysobjects where name = 'o2o_t_branch_info' and xtype = 'U')
create table o2o_t_branch_info (
  wmid varchar(20) not null,
  platId varchar(2) not null default '0',
  softId varchar(20) not null default '0',
  branch_no varchar(6) not null,
  branch_name varchar(200) null,
  branch_man varchar(16) null,
  branch_address varchar(200) null,
  branch_zip varchar(16) null,
  branch_email varchar(50) null,
  branch_tel varchar(100) null,
  branch_fax varchar(100) null,
  remark varchar(1000) null,
  poi_id varchar(50) null,
  poi_name nvarchar(200) null,
  auth_type varchar(300) null,
  auth_code varchar(300) null,
  is_open int null default 0,
  is_online int null default 0,
  open_time nvarchar(350) null,
  express_fee numeric(18, 4) null default 0,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_branch_info primary key (wmid, platId, softId, branch_no)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_item_cls' and xtype = 'U')
create table o2o_t_item_cls (
  wmid varchar(20) not null,
  platId varchar(2) not null default '0',
  softId varchar(20) not null default '0',
  branch_no varchar(6) not null,
  cls_no varchar(15) not null,
  cls_Name varchar(60) null,
  cls_pno varchar(15) null,
  cls_disp varchar(1) null,
  cls_sort int null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_item_cls primary key (wmid, platId, softId, branch_no, cls_no)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_item_pic' and xtype = 'U')
create table o2o_t_item_pic (
  wmid varchar(20) not null,
  platId varchar(2) not null default '0',
  softId varchar(20) not null default '0',
  branch_no varchar(6) not null,
  item_no varchar(20) not null,
  pic_class varchar(20) not null default 'I',
  pic_id varchar(50) null,
  pic_name varchar(150) null,
  pic_path varchar(200) null,
  pic_uri varchar(500) null,
  pic_sort int not null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_item_pic primary key (wmid, platId, softId, branch_no, item_no, pic_class, pic_sort)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_item_prop' and xtype = 'U')
create table o2o_t_item_prop (
  wmid varchar(20) not null,
  platId varchar(2) not null default '0',
  softId varchar(20) not null default '0',
  branch_no varchar(6) not null,
  item_no varchar(20) not null,
  prop_no varchar(5) not null,
  prop_name varchar(60) null,
  prop_type_no varchar(5) null,
  prop_type_name varchar(60) null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_item_prop primary key (wmid, platId, softId, branch_no, item_no, prop_no)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_item_info' and xtype = 'U')
create table o2o_t_item_info (
  wmid varchar(20) not null,
  platId varchar(2) not null default '0',
  softId varchar(20) not null default '0',
  branch_no varchar(6) not null,
  item_no varchar(20) not null,
  item_subno varchar(25) not null,
  cls_no varchar(15) null,
  item_name varchar(100) null,
  item_pycode varchar(200) null,
  item_price decimal(18, 2) null,
  item_sale_price decimal(18, 2) null,
  item_unit varchar(30) null,
  item_spec varchar(30) null,
  item_barcode varchar(100) null,
  item_plat_no varchar(100) null,
  item_plat_name varchar(250) null,
  sku_id nvarchar(100) null,
  is_soldout int null,
  box_num int null,
  box_price float null,
  remark varchar(1024) null,
  min_order int null,
  item_sort int null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_item_info primary key (wmid, platId, softId, branch_no, item_no)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_order' and xtype = 'U')
create table o2o_t_order (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  soft_order_no varchar(32) null,
  soft_refund_no varchar(32) null,
  orderId nvarchar(60) not null,
  orderIdView nvarchar(60) not null,
  order_type varchar(4) null default '1',
  daySeq int null,
  payType int null,
  status int null,
  original_id varchar(30) null,
  refundType int null default 0,
  refundMemo varchar(200) null,
  isCompleted int null default 0,
  dinnersNumber int null,
  remark nvarchar(200) null,
  orderSendTime datetime null,
  orderConfirmTime datetime null,
  orderCancelTime datetime null,
  orderCompletedTime datetime null,
  originalPrice decimal(18, 5) null,
  total numeric(18, 5) null,
  real_total_amt numeric(18, 5) null,
  refund_amt numeric(18, 5) null,
  shippingFee numeric(18, 5) null,
  shipperPhone nvarchar(20) null,
  poiName nvarchar(100) null,
  poiPhone nvarchar(20) null,
  poiAddress nvarchar(150) null,
  isFavorites int null,
  isPoiFirstOrder int not null,
  cityId nvarchar(50) null,
  latitude numeric(18, 5) null,
  longitude numeric(18, 5) null,
  recipientName nvarchar(30) null,
  recipientPhone nvarchar(20) null,
  recipientAddress nvarchar(350) null,
  isThirdShipping int null,
  logisticsCode nvarchar(50) null,
  logisticsStatus nvarchar(6) null,
  deliveryTime datetime null,
  logisticsConfirmTime datetime null,
  logisticsFetchTime datetime null,
  logisticsSendTime datetime null,
  logisticsCompletedTime datetime null,
  logisticsId int null,
  logisticsName nvarchar(30) null,
  logisticsDispatcherName nvarchar(28) null,
  logisticsDispatcherMobile nvarchar(20) null,
  hasInvoiced int null,
  invoiceTitle nvarchar(50) null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_order primary key (wmid, platId, softId, branch_no, orderId, orderIdView)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_order_detail' and xtype = 'U')
create table o2o_t_order_detail (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  orderId varchar(60) not null,
  sku_id varchar(50) not null default '',
  item_no varchar(50) not null,
  item_name varchar(200) null,
  item_qty varchar(50) null,
  item_price numeric(18, 5) null,
  item_unit varchar(10) null,
  item_discount numeric(18, 5) null,
  item_spec varchar(50) null,
  item_prop varchar(50) null,
  box_num int null,
  box_price numeric(18, 5) null,
  cart_id int not null,
  cart_type varchar(8) null,
  cart_name varchar(50) null,
  last_change int null,
  constraint PK_o2o_t_order_detail primary key (wmid, platId, softId, branch_no, orderId, cart_id, item_no, sku_id)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_refund_order' and xtype = 'U')
create table o2o_t_refund_order (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  order_type varchar(2) null default '1',
  orderId varchar(60) not null,
  total numeric(18, 5) null,
  refundType int null default 0,
  refundMemo nvarchar(200) null,
  original_id varchar(60) null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_refund_order primary key (wmid, platId, softId, branch_no, orderId)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_refund_order_detail' and xtype = 'U')
create table o2o_t_refund_order_detail (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  orderId varchar(60) not null,
  sku_id varchar(50) not null default '',
  item_no varchar(50) not null,
  item_name varchar(200) null,
  item_qty varchar(50) null,
  item_price numeric(18, 5) null,
  item_unit varchar(10) null,
  item_spec varchar(50) null,
  item_prop varchar(50) null,
  box_num int null,
  box_price numeric(18, 5) null,
  last_change int null,
  constraint PK_o2o_t_refund_order_detail primary key (wmid, platId, softId, branch_no, orderId, item_no, sku_id)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_nvprinter' and xtype = 'U')
create table o2o_t_nvprinter (
  softVer varchar(12) not null default '',
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  pos_no varchar(6) not null,
  printer varchar(200) not null,
  printer_port varchar(50) null,
  printer_type varchar(20) null,
  printer_size int null,
  is_print varchar(2) null,
  is_confirm varchar(2) null,
  is_express varchar(2) null,
  is_refund varchar(2) null,
  is_style1 varchar(2) null,
  style1_model varchar(200) null,
  style1_copys int null,
  is_style2 varchar(2) null,
  style2_model varchar(200) null,
  style2_copys int null,
  is_style3 varchar(2) null,
  style3_model varchar(200) null,
  style3_copys int null,
  is_style4 varchar(2) null,
  style4_model varchar(200) null,
  style4_copys int null,
  is_style5 varchar(2) null,
  style5_model varchar(200) null,
  style5_copys int null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_nvprinter primary key (softVer, wmid, platId, softId, branch_no, pos_no, printer)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_param' and xtype = 'U')
create table o2o_t_param (
  softVer varchar(50) not null default '',
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  var_no varchar(20) not null,
  var_group varchar(20) null,
  var_style int null,
  var_name varchar(100) null,
  var_desc varchar(200) null,
  var_memo varchar(500) null,
  can_modify varchar(12) null,
  can_display varchar(2) null,
  var_param1 varchar(500) null,
  var_param2 varchar(500) null,
  var_param3 varchar(500) null,
  var_param4 varchar(500) null,
  var_param5 varchar(500) null,
  var_param6 varchar(500) null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_param primary key (softVer, wmid, platId, softId, branch_no, var_no)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_msg_info' and xtype = 'U')
create table o2o_t_msg_info (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  msg_type int not null,
  msg_id nvarchar(60) not null,
  msg_title nvarchar(100) null,
  msg_info nvarchar(500) null,
  msg_state int null,
  tips_type int null,
  tips_flag int null,
  tips_time datetime null,
  tips_times int null default 3,
  tips_count int null default 0,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_msg_info primary key (wmid, platId, softId, branch_no, msg_type, msg_id)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_trans_record' and xtype = 'U')
create table o2o_t_trans_record (
  wmid varchar(20) not null,
  platId varchar(2) not null default '1',
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  trans_table varchar(40) not null,
  trans_type varchar(2) not null,
  transed_maxchange1 int null,
  transed_maxchange2 int null,
  transed_time1 datetime null,
  transed_time2 datetime null,
  constraint PK_o2o_t_trans_record primary key (wmid, platId, softId, branch_no, trans_table, trans_type)
)
go

if not exists (select 1 from sysobjects where name = 'o2o_t_delete_record' and xtype = 'U')
create table o2o_t_delete_record (
  del_table varchar(40) not null,
  del_key1 varchar(32) not null,
  del_key2 varchar(50) not null default '',
  del_key3 varchar(100) not null default '',
  del_key4 varchar(100) not null default '',
  del_key5 varchar(255) not null default '',
  del_flag int not null default 0,
  del_date datetime null,
  flag_date datetime null,
  constraint PK_o2o_t_delete_record primary key (del_table, del_flag, del_key1, del_key2, del_key3, del_key4, del_key5)
)
go
