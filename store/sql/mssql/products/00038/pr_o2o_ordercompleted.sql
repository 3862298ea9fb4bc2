pr_o2o_ordercompleted @plat_id varchar(2), @branch_no varchar(6), @jh_no varchar(10), @oper_id varchar(20), @orderid nvarchar(60)
-- Posts a dispatched (6) or completed (8) takeaway order as a sale sheet (type 11, sell way 'A').
-- Refused when no POS shift is open. Lines numbered from 1 (quantity 1 when the text is not a number),
-- lines without a POS item get item id 0 and keep the order's item number (as subno) and name, the
-- real total spread over the lines in proportion to their amounts (spec_type '31' and the memo suffix
-- '[金额折]' when it differs from the line total), one payment row (108 cash on delivery, 107 paid
-- online). Sheet tables as the pine POS keeps them: pos_deal (deal_no, start_date, end_date null while
-- the shift is open), pos_master, pos_detail, pos_pay (the columns the client writes on the pine POS
-- files, without softid: the database holds one product), pos_saledesk (sheet_no, branch_no, desk_no,
-- oper_date, oper_id, memo). An empty branch defaults to the last 4 characters of the order's branch
-- (this back office numbers its shops with 4 characters). One transaction.
as
begin
  set nocount on
  declare @status int, @soft_order_no varchar(32), @soft_refund_no varchar(32), @order_branch varchar(6),
    @day_seq int, @order_no nvarchar(60), @pay_type int, @refund_type int, @real_total numeric(18,5),
    @oper_date datetime, @plat_name varchar(20), @memo varchar(200), @pay_way varchar(4), @msg nvarchar(2048),
    @rc int,
    @flow_no varchar(32), @deal_no varchar(30), @line_total numeric(18,4), @discount int, @amt numeric(18,4)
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
  if isnull(@branch_no,'')='' set @branch_no=right(@order_branch,4)
  if isnull(@branch_no,'')='' select top 1 @branch_no=isnull(sys_value,'') from sys_param where sys_id='g_branch_no'
  if isnull(@branch_no,'')='' set @branch_no='1001'
  if isnull(@jh_no,'')='' set @jh_no='01'
  if isnull(@oper_id,'')='' set @oper_id='1001'
  set @plat_name=case @plat_id when '1' then '美团' when '2' then '饿了么' else '外卖平台' end
  set @memo=left(@plat_name+'#'+isnull(cast(@day_seq as varchar(10)),'')+'['+cast(@order_no as varchar(60))+']',100)
  set @pay_way=case when @pay_type=1 then 'XX' else 'XS' end
  set @pay_way=case when @pay_type=1 then '108' else '107' end
  select top 1 @deal_no=deal_no from pos_deal where end_date is null order by start_date desc
  if isnull(@deal_no,'')=''
  begin
    raiserror(N'前台还未当班，请先进入前台当班',16,1)
    return 1
  end

  create table #o2o_lines(flow_id int identity(1,1), item_id int, item_subno varchar(25),
    item_name varchar(200), input_bar varchar(100), unit_no varchar(30), sub_qty numeric(18,4), org_prc numeric(18,4),
    org_amt numeric(18,4), real_amt numeric(18,4))
  insert into #o2o_lines(item_id, item_subno, item_name, input_bar, unit_no, sub_qty, org_prc, org_amt)
  select isnull(i.item_id,0), isnull(i.item_subno,d.item_no), isnull(i.item_name,d.item_name), isnull(i.item_barcode,''),
    isnull(d.item_unit,i.unit_no), q.qty, isnull(d.item_price,0), round(q.qty*isnull(d.item_price,0),4)
  from o2o_t_order_detail d
  left join bi_item i on cast(i.item_id as varchar(20))=d.item_no
  cross apply (select case when ltrim(rtrim(isnull(d.item_qty,''))) like '%[0-9]%' and ltrim(rtrim(d.item_qty)) not like '%[^0-9.]%' and ltrim(rtrim(d.item_qty)) not like '%.%.%' then cast(ltrim(rtrim(d.item_qty)) as numeric(18,4)) else 1 end as qty) q
  where d.platId=@plat_id and d.orderId=@orderid
  order by d.order_sort, d.cart_id, d.item_no
  select @line_total=sum(org_amt) from #o2o_lines
  if @line_total is null
  begin
    drop table #o2o_lines
    raiserror(N'未找到订单明细数据[%s]',16,1,@orderid)
    return 1
  end
  set @discount=case when abs(@line_total-@real_total)<=0.00001 then 0 else 1 end
  update #o2o_lines set real_amt=case when @discount=1 and @line_total<>0 then round(org_amt/@line_total*@real_total,4)
    else org_amt end
  set @amt=@real_total

  begin try
    begin tran
    exec pr_o2o_getnewflowno @branch_no, @jh_no, @oper_date, @flow_no output
    insert into pos_master(sheet_no, sheet_type, branch_no, oper_date, oper_txt, deal_no, oper_id, jh_no, vip_no,
      org_amt, real_amt, pay_amt, ml_amt, ret_flag, org_sheet, appr_flag, pos_memo, desk_no, sect_no, pos_frm)
    values(@flow_no, '11', @branch_no+'01', @oper_date, convert(varchar(8),@oper_date,112), @deal_no, @oper_id,
      @jh_no, null, @amt, @amt, @amt, 0, '0', '', '0', @memo, '', '', 'WMPT'+@plat_id)
    insert into pos_detail(sheet_no, sheet_sort, oper_date, item_id, input_bar, sell_way, unit_type, unit_no,
      unit_pack, sub_qty, org_prc, real_prc, org_amt, real_amt, spec_type, spec_sheet, vip_integral, sale_man, ml_amt,
      power_id, cost_prc, cost_amt, sale_memo, item_subno, item_name)
    select @flow_no, flow_id, @oper_date, item_id, input_bar, 'A', 'A', unit_no, 1, sub_qty, org_prc,
      case when sub_qty<>0 then round(real_amt/sub_qty,4) else org_prc end, org_amt, real_amt,
      case when @discount=1 then '31' else '' end, null, 0, null, 0, null, 0, 0,
      @plat_name+case when @discount=1 then '[金额折]' else '' end, item_subno, item_name
    from #o2o_lines
    insert into pos_pay(sheet_no, sheet_sort, oper_date, pay_type, pay_way, card_no, pay_amt, pay_memo, trade_no)
    values(@flow_no, 1, @oper_date, '01', @pay_way, '', @amt, null, null)
    insert into pos_saledesk(sheet_no, branch_no, desk_no, oper_date, oper_id, memo)
    values(@flow_no, @branch_no, 'WM'+isnull(cast(@day_seq as varchar(8)),''), @oper_date, @oper_id, @memo)
    update o2o_t_order set soft_order_no=@flow_no where platId=@plat_id and orderId=@orderid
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
