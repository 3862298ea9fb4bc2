pr_o2o_orderagreerefund @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60)
-- Agreeing to a refund (requested, refund state 1) voids the order's POS bill: an open bill is voided
-- with its desk and kitchen tasks; a settled one also has its payments voided and the void is recorded
-- under a new 'TH' number in soft_refund_no. Nothing happens when the order has no bill or its void
-- was recorded already. One transaction.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int,
    @sheet_no varchar(32), @acc_state varchar(1), @void_no varchar(32)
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
  if @refund_type<>1 return 0
  if @soft_refund_no<>'' return 0
  select top 1 @sheet_no=sheet_no, @acc_state=acc_state from dinner_t_tmpaccount_master
  where wm_plat_id=@plat_id and wm_order_id=@orderid and acc_state in ('0','1')
  if @sheet_no is null return 0
  if isnull(@branch_no,'')='' set @branch_no=right(@order_branch,2)
  if isnull(@branch_no,'')='' select top 1 @branch_no=isnull(sys_var_value,'') from sys_t_system where sys_var_id='g_branch_no'
  if isnull(@branch_no,'')='' set @branch_no='1001'
  if isnull(@jh_no,'')='' set @jh_no='01'
  if isnull(@oper_id,'')='' set @oper_id='1001'
  set @plat_name=case @plat_id when '1' then '美团' when '2' then '饿了么' else '外卖平台' end
  set @memo=left(@plat_name+'#'+isnull(cast(@day_seq as varchar(10)),'')+'['+cast(@order_no as varchar(60))+']',100)
  set @pay_way=case when @pay_type=1 then 'XX' else 'XS' end
  begin try
    begin tran
    update dinner_t_tmpaccount_pay set pay_flag='9' where sheet_no=@sheet_no
    update dinner_t_tmpaccount_master set acc_state='9' where sheet_no=@sheet_no
    update dinner_t_tmpaccount_desk set desk_state='1' where sheet_no=@sheet_no
    update dinner_t_print_Task set task_state='9' where sheet_no=@sheet_no and task_state='0'
    if @acc_state='1' and @soft_order_no<>''
    begin
      set @oper_date=getdate()
      exec pr_o2o_getnewflowno 'TH', @branch_no, @oper_date, @void_no output
      update o2o_t_order set soft_refund_no=@void_no where platId=@plat_id and orderId=@orderid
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
  return 0
end
