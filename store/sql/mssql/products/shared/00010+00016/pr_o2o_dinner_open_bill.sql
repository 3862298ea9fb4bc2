pr_o2o_dinner_open_bill @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60), @print_task int=1, @sheet_no varchar(32)=null output
-- Opens the POS bill of a takeaway order (once: an order whose bill is open or settled keeps it): desk
-- 'WM' + daily sequence, bill lines with the order's real total spread over them in proportion to
-- their amounts (quantity 1 when the text is not a number), and with @print_task 1 a kitchen print
-- task. Bill tables: dinner_t_tmpaccount_desk (sheet_no, branch_no, desk_no, desk_state '0' open '1'
-- closed, open_date), dinner_t_tmpaccount_master (sheet_no, branch_no, desk_no, jh_no, oper_id,
-- oper_date, org_amt, real_amt, pay_amt, acc_state '0' open '1' settled '9' void, settle_no,
-- settle_date, memo, wm_plat_id, wm_order_id), dinner_t_tmpaccount_sales (sheet_no, flow_id, item_no,
-- item_name, unit_no, sale_qnty, sale_price, sale_money, real_price, real_money, sale_memo),
-- dinner_t_tmpaccount_pay (sheet_no, flow_id, pay_way, pay_amt, card_no, pay_flag '0' valid '9' void,
-- oper_id, oper_date), dinner_t_print_Task (task_id, sheet_no, branch_no, desk_no, task_type 'KC'
-- kitchen, task_state '0' waiting '9' cancelled, create_date), dinner_t_print_Task_detail (task_id,
-- flow_id, item_no, item_name, sale_qnty, unit_no, memo). Runs in one transaction.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int,
    @desk_no varchar(10), @line_total numeric(18,4), @task_id varchar(32)
  select top 1 @status=status, @soft_order_no=isnull(soft_order_no,''), @soft_refund_no=isnull(soft_refund_no,''),
    @order_branch=isnull(branch_no,''), @day_seq=daySeq,
    @order_no=case when platId='2' then orderId else orderIdView end,
    @pay_type=payType, @refund_type=isnull(refundType,0), @real_total=isnull(real_total_amt,0),
    @oper_date=isnull(orderCompletedTime,getdate())
  from o2o_t_order where platId=@plat_id and orderId=@orderid
  if @@rowcount=0
  begin
    raiserror(N'外卖订单不存在[%s]',16,1,@orderid)
    return 1
  end
  select top 1 @sheet_no=sheet_no from dinner_t_tmpaccount_master
  where wm_plat_id=@plat_id and wm_order_id=@orderid and acc_state in ('0','1')
  if @sheet_no is not null return 0
  if isnull(@branch_no,'')='' set @branch_no=right(@order_branch,2)
  if isnull(@branch_no,'')='' select top 1 @branch_no=isnull(sys_var_value,'') from sys_t_system where sys_var_id='g_branch_no'
  if isnull(@branch_no,'')='' set @branch_no='1001'
  if isnull(@jh_no,'')='' set @jh_no='01'
  if isnull(@oper_id,'')='' set @oper_id='1001'
  set @plat_name=case @plat_id when '1' then '美团' when '2' then '饿了么' else '外卖平台' end
  set @memo=left(@plat_name+'#'+isnull(cast(@day_seq as varchar(10)),'')+'['+cast(@order_no as varchar(60))+']',100)
  set @pay_way=case when @pay_type=1 then 'XX' else 'XS' end
  set @desk_no='WM'+isnull(cast(@day_seq as varchar(8)),'')

  create table #o2o_lines(flow_id int identity(1,1), item_no varchar(50), item_name varchar(200), unit_no varchar(30),
    sale_qnty numeric(18,4), sale_price numeric(18,4), line_amt numeric(18,4), real_money numeric(18,4))
  insert into #o2o_lines(item_no, item_name, unit_no, sale_qnty, sale_price, line_amt)
  select d.item_no, isnull(i.item_name,d.item_name), isnull(i.unit_no,d.item_unit), q.qty, isnull(d.item_price,0),
    round(q.qty*isnull(d.item_price,0),4)
  from o2o_t_order_detail d
  left join bi_t_item_info i on i.item_no=d.item_no
  cross apply (select case when ltrim(rtrim(isnull(d.item_qty,''))) like '%[0-9]%' and ltrim(rtrim(d.item_qty)) not like '%[^0-9.]%' and ltrim(rtrim(d.item_qty)) not like '%.%.%' then cast(ltrim(rtrim(d.item_qty)) as numeric(18,4)) else 1 end as qty) q
  where d.platId=@plat_id and d.orderId=@orderid
  order by d.order_sort, d.cart_id, d.item_no
  select @line_total=sum(line_amt) from #o2o_lines
  if @line_total is null
  begin
    drop table #o2o_lines
    raiserror(N'未找到订单明细数据[%s]',16,1,@orderid)
    return 1
  end
  update #o2o_lines set real_money=case when @line_total<>0 then round(line_amt/@line_total*@real_total,4) else line_amt end

  begin try
    begin tran
    exec pr_o2o_getnewflowno 'TA', @branch_no, @oper_date, @sheet_no output
    insert into dinner_t_tmpaccount_desk(sheet_no, branch_no, desk_no, desk_state, open_date)
    values(@sheet_no, @branch_no, @desk_no, '0', @oper_date)
    insert into dinner_t_tmpaccount_master(sheet_no, branch_no, desk_no, jh_no, oper_id, oper_date, org_amt, real_amt,
      pay_amt, acc_state, settle_no, settle_date, memo, wm_plat_id, wm_order_id)
    values(@sheet_no, @branch_no, @desk_no, @jh_no, @oper_id, @oper_date, @line_total, @real_total, 0, '0', '', null,
      @memo, @plat_id, @orderid)
    insert into dinner_t_tmpaccount_sales(sheet_no, flow_id, item_no, item_name, unit_no, sale_qnty, sale_price,
      sale_money, real_price, real_money, sale_memo)
    select @sheet_no, flow_id, item_no, item_name, unit_no, sale_qnty, sale_price, line_amt,
      case when sale_qnty<>0 then round(real_money/sale_qnty,4) else real_money end, real_money, @plat_name
    from #o2o_lines
    if @print_task=1
    begin
      set @task_id=@sheet_no+'01'
      insert into dinner_t_print_Task(task_id, sheet_no, branch_no, desk_no, task_type, task_state, create_date)
      values(@task_id, @sheet_no, @branch_no, @desk_no, 'KC', '0', getdate())
      insert into dinner_t_print_Task_detail(task_id, flow_id, item_no, item_name, sale_qnty, unit_no, memo)
      select @task_id, flow_id, item_no, item_name, sale_qnty, unit_no, @memo from #o2o_lines
    end
    commit tran
  end try
  begin catch
    if @@trancount>0 rollback tran
    set @msg=error_message()
    if object_id('tempdb..#o2o_lines') is not null drop table #o2o_lines
    raiserror(N'%s',16,1,@msg)
    return 1
  end catch
  drop table #o2o_lines
  return 0
end
