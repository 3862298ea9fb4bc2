-- The tickets the order workflow prints (accepted orders, cancellations and agreed refunds), kept
-- until CUPS has taken every job, so that a restart prints what was left and nothing twice.
-- task_state: 0 waits for the accept to be confirmed, 1 to print, 2 printed, 3 given up, 9 void.
-- jobs_done: one line per job CUPS took, "printer|kind|copy=job id".
create table if not exists o2o_t_print_task(
  wmid varchar(20) not null,
  platId varchar(2) not null,
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  pos_no varchar(6),
  orderId nvarchar(60) not null,
  occasion int not null,
  task_state int not null default 0,
  tries int default 0,
  jobs_done nvarchar(4000),
  result nvarchar(500),
  create_date datetime,
  modify_date datetime,
  primary key(wmid,platId,softId,branch_no,orderId,occasion)
);
create index if not exists ix_o2o_t_print_task_state on o2o_t_print_task(task_state);
