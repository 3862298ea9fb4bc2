-- The tickets the order workflow prints (accepted orders, cancellations and agreed refunds), kept
-- until CUPS has taken every job, so that a restart prints what was left and nothing twice.
-- task_state: 0 waits for the accept to be confirmed, 1 to print, 2 printed, 3 given up, 9 void.
-- jobs_done: one line per job CUPS took, "printer|kind|copy=job id".
if not exists (select 1 from sysobjects where name = 'o2o_t_print_task' and xtype = 'U')
create table o2o_t_print_task (
  wmid varchar(20) not null,
  platId varchar(2) not null,
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  pos_no varchar(6) null,
  orderId nvarchar(60) not null,
  occasion int not null,
  task_state int not null default 0,
  tries int null default 0,
  jobs_done nvarchar(4000) null,
  result nvarchar(500) null,
  create_date datetime null,
  modify_date datetime null,
  constraint PK_o2o_t_print_task primary key (wmid, platId, softId, branch_no, orderId, occasion)
)
go
if not exists (select 1 from sysindexes where name = 'ix_o2o_t_print_task_state')
create index ix_o2o_t_print_task_state on o2o_t_print_task(task_state)
go
