-- Print templates.
create table if not exists o2o_t_nvprint_model(
  softId varchar(20) not null,
  model_style int not null,
  model_id varchar(40) not null,
  model_name varchar(200),
  model_file varchar(255),
  share_flag varchar(1),
  branch_no varchar(6),
  oper_id varchar(12),
  last_change int,
  create_date datetime,
  modify_date datetime,
  primary key(softId,model_style,model_id)
);
