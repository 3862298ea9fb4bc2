-- Print templates.
if not exists (select 1 from sysobjects where name = 'o2o_t_nvprint_model' and xtype = 'U')
create table o2o_t_nvprint_model (
  softId varchar(20) not null,
  model_style int not null,
  model_id varchar(40) not null,
  model_name varchar(200) null,
  model_file varchar(255) null,
  share_flag varchar(1) null,
  branch_no varchar(6) null,
  oper_id varchar(12) null,
  last_change int null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_nvprint_model primary key (softId, model_style, model_id)
)
go
