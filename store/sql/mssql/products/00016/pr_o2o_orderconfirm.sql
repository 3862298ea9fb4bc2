pr_o2o_orderconfirm @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60)
-- Accepting a takeaway order opens its POS bill and kitchen print task (pr_o2o_dinner_open_bill).
-- Cancelled and already posted orders are skipped. The sale is posted (soft_order_no) when the bill is
-- settled at completion.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int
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
  if @status=9 or @soft_order_no<>'' return 0
  exec @rc=pr_o2o_dinner_open_bill @plat_id, @branch_no, @jh_no, @oper_id, @orderid, 1
  return @rc
end
