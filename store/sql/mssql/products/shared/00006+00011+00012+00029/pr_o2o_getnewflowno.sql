pr_o2o_getnewflowno @branch_no varchar(6), @jh_no varchar(10), @oper_date datetime, @flow_no varchar(32) output
-- Next sheet number of the day from pos_t_sheetno (branch_no, jh_no, oper_date yyyyMMdd, flow_id):
-- branch + till code + yyMMdd + 5-digit counter. The counter row is locked until the caller's
-- transaction ends, so two postings never share a number.
as
begin
  set nocount on

  declare @day varchar(8), @flow_id int
  set @day=convert(varchar(8),@oper_date,112)
  begin tran
  select @flow_id=flow_id from pos_t_sheetno with (updlock, holdlock)
  where branch_no=@branch_no and jh_no=@jh_no and oper_date=@day
  if @flow_id is null
  begin
    set @flow_id=1
    insert into pos_t_sheetno(branch_no, jh_no, oper_date, flow_id) values(@branch_no, @jh_no, @day, 1)
  end
  else
  begin
    set @flow_id=@flow_id+1
    update pos_t_sheetno set flow_id=@flow_id where branch_no=@branch_no and jh_no=@jh_no and oper_date=@day
  end
  commit tran
  set @flow_no=@branch_no+@jh_no+right(@day,6)+right('00000'+cast(@flow_id as varchar(10)),5)
  return 0
end
