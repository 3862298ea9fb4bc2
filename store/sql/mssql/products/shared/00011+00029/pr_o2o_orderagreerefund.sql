pr_o2o_orderagreerefund @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60)
-- Posts the agreed refund of a posted order as a return sheet (sell way 'B', sale man '0') with the
-- rows of the sale, dated now; quantities and amounts stay positive, the sell way marks the return.
-- Written with the order's soft_refund_no in one transaction.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int,
    @flow_no varchar(32), @deal_no varchar(30), @line_total numeric(18,4)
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
  -- only a posted sale without a return yet, whose refund was requested (1)
  if @soft_order_no='' or @soft_refund_no<>'' or @refund_type<>1 return 0
  if isnull(@branch_no,'')='' set @branch_no=right(@order_branch,2)
  if isnull(@branch_no,'')='' select top 1 @branch_no=isnull(sys_var_value,'') from sys_t_system where sys_var_id='g_branch_no'
  if isnull(@branch_no,'')='' set @branch_no='1001'
  if isnull(@jh_no,'')='' set @jh_no='01'
  if isnull(@oper_id,'')='' set @oper_id='1001'
  set @plat_name=case @plat_id when '1' then '美团' when '2' then '饿了么' else '外卖平台' end
  set @memo=left(@plat_name+'#'+isnull(cast(@day_seq as varchar(10)),'')+'['+cast(@order_no as varchar(60))+']',100)
  set @pay_way=case when @pay_type=1 then 'XX' else 'XS' end
  set @oper_date=getdate()
  set @deal_no='wmpt'+convert(varchar(6),@oper_date,12)+'000001'

  create table #o2o_lines(flow_id int identity(1,1), item_no varchar(50), item_subno varchar(25),
    sale_qnty numeric(18,4), source_price numeric(18,4), cost_price numeric(18,4), line_amt numeric(18,4),
    sale_money numeric(18,4))
  insert into #o2o_lines(item_no, item_subno, sale_qnty, source_price, cost_price, line_amt)
  select d.item_no, i.item_subno, q.qty, isnull(d.item_price,0), isnull(i.price,0), round(q.qty*isnull(d.item_price,0),4)
  from o2o_t_order_detail d
  inner join bi_t_item_info i on i.item_no=d.item_no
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
  update #o2o_lines set sale_money=case when @line_total<>0 then round(line_amt/@line_total*@real_total,4) else line_amt end

  begin try
    begin tran
    exec pr_o2o_getnewflowno @branch_no, 'wmpt', @oper_date, @flow_no output
    insert into pos_t_saleflow(flow_id, flow_no, branch_no, item_no, sale_qnty, cost_price, source_price, sale_price,
      sale_money, sell_way, oper_id, sale_man, oper_date, approve_flag, item_subno, special_type, jh, work_group,
      deal_no, other1, counter_no)
    select flow_id, @flow_no, @branch_no+'01', item_no, sale_qnty, cost_price, source_price,
      case when sale_qnty<>0 then round(sale_money/sale_qnty,4) else sale_money end, sale_money, 'B', @oper_id,
      '0', @oper_date, '0', item_subno, '00', 'wmpt', 'A', @deal_no, @memo, '0'
    from #o2o_lines
    insert into pos_t_payflow(flow_id, flow_no, sale_amount, pay_amount, old_amount, branch_no, pay_way, sell_way,
      card_no, vip_no, coin_no, coin_rate, oper_date, oper_id, memo, jh, approve_flag, work_group, deal_no)
    values(1, @flow_no, @real_total, @real_total, @real_total, @branch_no+'01', @pay_way, 'B', @orderid, '',
      'RMB', 1, @oper_date, @oper_id, @memo, 'wmpt', '0', 'A', @deal_no)
    update o2o_t_order set soft_refund_no=@flow_no where platId=@plat_id and orderId=@orderid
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
