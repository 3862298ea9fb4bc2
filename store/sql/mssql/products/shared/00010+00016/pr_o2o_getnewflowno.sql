pr_o2o_getnewflowno @sheet_kind varchar(2), @branch_no varchar(6), @oper_date datetime, @flow_no varchar(32) output
-- Next sheet number from sys_t_sheet_flow (sheet_kind, branch_no, oper_date yyyyMMdd, flow_id): sheet
-- kind + last 2 characters of the branch + yyMMdd + 4-digit counter. Kinds used: 'TA' bill, 'XS'
-- settlement, 'TH' void of a settled bill. The counter row stays locked until the caller's transaction
-- ends.
as
begin
  set nocount on

  declare @day varchar(8), @flow_id int
  set @day=convert(varchar(8),@oper_date,112)
  begin tran
  select @flow_id=flow_id from sys_t_sheet_flow with (updlock, holdlock)
  where sheet_kind=@sheet_kind and branch_no=@branch_no and oper_date=@day
  if @flow_id is null
  begin
    set @flow_id=1
    insert into sys_t_sheet_flow(sheet_kind, branch_no, oper_date, flow_id) values(@sheet_kind, @branch_no, @day, 1)
  end
  else
  begin
    set @flow_id=@flow_id+1
    update sys_t_sheet_flow set flow_id=@flow_id where sheet_kind=@sheet_kind and branch_no=@branch_no and oper_date=@day
  end
  commit tran
  set @flow_no=@sheet_kind+right(@branch_no,2)+right(@day,6)+right('0000'+cast(@flow_id as varchar(10)),4)
  return 0
end
