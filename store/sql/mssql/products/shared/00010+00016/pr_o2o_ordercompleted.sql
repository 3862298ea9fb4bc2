pr_o2o_ordercompleted @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60)
-- Settles the bill of a dispatched (6) or completed (8) takeaway order: opens it first when the order
-- was never accepted in the POS (without kitchen print), then one payment row (XX cash on delivery, XS
-- paid online) for the real total, the bill settled under a new 'XS' number, the desk closed and the
-- settlement number written to soft_order_no, all in one transaction. Cancelled and posted orders are
-- skipped.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int,
    @sheet_no varchar(32), @settle_no varchar(32)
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
  if @status=9 or @soft_order_no<>'' or @status not in (6,8) return 0
  if isnull(@branch_no,'')='' set @branch_no=right(@order_branch,2)
  if isnull(@branch_no,'')='' select top 1 @branch_no=isnull(sys_var_value,'') from sys_t_system where sys_var_id='g_branch_no'
  if isnull(@branch_no,'')='' set @branch_no='1001'
  if isnull(@jh_no,'')='' set @jh_no='01'
  if isnull(@oper_id,'')='' set @oper_id='1001'
  set @plat_name=case @plat_id when '1' then '美团' when '2' then '饿了么' else '外卖平台' end
  set @memo=left(@plat_name+'#'+isnull(cast(@day_seq as varchar(10)),'')+'['+cast(@order_no as varchar(60))+']',100)
  set @pay_way=case when @pay_type=1 then 'XX' else 'XS' end
  begin try
    -- Opening and settling share one transaction: a settlement that fails leaves no open bill behind
    -- (the bill procedure's own transaction nests in this one).
    begin tran
    exec @rc=pr_o2o_dinner_open_bill @plat_id, @branch_no, @jh_no, @oper_id, @orderid, 0, @sheet_no output
    if @rc<>0
    begin
      if @@trancount>0 rollback tran
      return @rc
    end
    exec pr_o2o_getnewflowno 'XS', @branch_no, @oper_date, @settle_no output
    insert into dinner_t_tmpaccount_pay(sheet_no, flow_id, pay_way, pay_amt, card_no, pay_flag, oper_id, oper_date)
    select @sheet_no, isnull(max(flow_id),0)+1, @pay_way, @real_total, @orderid, '0', @oper_id, @oper_date
    from dinner_t_tmpaccount_pay where sheet_no=@sheet_no
    update dinner_t_tmpaccount_master set pay_amt=@real_total, acc_state='1', settle_no=@settle_no,
      settle_date=@oper_date
    where sheet_no=@sheet_no
    update dinner_t_tmpaccount_desk set desk_state='1' where sheet_no=@sheet_no
    update o2o_t_order set soft_order_no=@settle_no where platId=@plat_id and orderId=@orderid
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
