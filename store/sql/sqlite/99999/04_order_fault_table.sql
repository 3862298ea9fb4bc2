-- Pulled orders the store refused on several passes in a row. The puller records them here and
-- lets its cursor pass them, so one bad order does not hold back the orders behind it; the
-- operator sees them, and a later change of the order saves it again and closes the row.
create table if not exists o2o_t_order_fault(
  wmid varchar(20) not null,
  platId varchar(2) not null,
  softId varchar(20) not null,
  branch_no varchar(6) not null,
  orderId nvarchar(60) not null,
  last_change bigint null,
  fail_count int null default 0,
  reason nvarchar(1000) null,
  order_json text null,
  fault_state int null default 0,
  create_date datetime null,
  modify_date datetime null,
  primary key (wmid, platId, softId, branch_no, orderId)
);
