pr_o2o_set_pull_order_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @orderId nvarchar(60),
  @json_data nvarchar(max)
as
-- Saves a pulled order (the members of its flat JSON). An order already stored for the account,
-- platform, product, branch and order id is updated and keeps its POS order and refund numbers
-- (the same condition finds and updates it, so a row of another account never turns the save into
-- an update of nothing); a new one is inserted with an empty POS order number. A missing order
-- type is a sale ('1'); empty dates and numbers are stored as no value.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_orderIdView nvarchar(max)
  declare @j_order_type nvarchar(max)
  declare @j_daySeq nvarchar(max)
  declare @j_payType nvarchar(max)
  declare @j_status nvarchar(max)
  declare @j_original_id nvarchar(max)
  declare @j_refundType nvarchar(max)
  declare @j_refundMemo nvarchar(max)
  declare @j_isCompleted nvarchar(max)
  declare @j_dinnersNumber nvarchar(max)
  declare @j_remark nvarchar(max)
  declare @j_orderSendTime nvarchar(max)
  declare @j_orderConfirmTime nvarchar(max)
  declare @j_orderCancelTime nvarchar(max)
  declare @j_orderCompletedTime nvarchar(max)
  declare @j_originalPrice nvarchar(max)
  declare @j_total nvarchar(max)
  declare @j_real_total_amt nvarchar(max)
  declare @j_refund_amt nvarchar(max)
  declare @j_shippingFee nvarchar(max)
  declare @j_shipperPhone nvarchar(max)
  declare @j_poiName nvarchar(max)
  declare @j_poiPhone nvarchar(max)
  declare @j_poiAddress nvarchar(max)
  declare @j_isFavorites nvarchar(max)
  declare @j_isPoiFirstOrder nvarchar(max)
  declare @j_cityId nvarchar(max)
  declare @j_latitude nvarchar(max)
  declare @j_longitude nvarchar(max)
  declare @j_recipientName nvarchar(max)
  declare @j_recipientPhone nvarchar(max)
  declare @j_recipientAddress nvarchar(max)
  declare @j_isThirdShipping nvarchar(max)
  declare @j_logisticsCode nvarchar(max)
  declare @j_logisticsStatus nvarchar(max)
  declare @j_deliveryTime nvarchar(max)
  declare @j_logisticsConfirmTime nvarchar(max)
  declare @j_logisticsFetchTime nvarchar(max)
  declare @j_logisticsSendTime nvarchar(max)
  declare @j_logisticsCompletedTime nvarchar(max)
  declare @j_logisticsId nvarchar(max)
  declare @j_logisticsName nvarchar(max)
  declare @j_logisticsDispatcherName nvarchar(max)
  declare @j_logisticsDispatcherMobile nvarchar(max)
  declare @j_hasInvoiced nvarchar(max)
  declare @j_invoiceTitle nvarchar(max)
  declare @j_last_change nvarchar(max)
  declare @j_create_date nvarchar(max)
  declare @j_modify_date nvarchar(max)
  select @j_orderIdView = StringValue from @j where NAME = 'orderIdView'
  select @j_order_type = StringValue from @j where NAME = 'order_type'
  select @j_daySeq = StringValue from @j where NAME = 'daySeq'
  select @j_payType = StringValue from @j where NAME = 'payType'
  select @j_status = StringValue from @j where NAME = 'status'
  select @j_original_id = StringValue from @j where NAME = 'original_id'
  select @j_refundType = StringValue from @j where NAME = 'refundType'
  select @j_refundMemo = StringValue from @j where NAME = 'refundMemo'
  select @j_isCompleted = StringValue from @j where NAME = 'isCompleted'
  select @j_dinnersNumber = StringValue from @j where NAME = 'dinnersNumber'
  select @j_remark = StringValue from @j where NAME = 'remark'
  select @j_orderSendTime = StringValue from @j where NAME = 'orderSendTime'
  select @j_orderConfirmTime = StringValue from @j where NAME = 'orderConfirmTime'
  select @j_orderCancelTime = StringValue from @j where NAME = 'orderCancelTime'
  select @j_orderCompletedTime = StringValue from @j where NAME = 'orderCompletedTime'
  select @j_originalPrice = StringValue from @j where NAME = 'originalPrice'
  select @j_total = StringValue from @j where NAME = 'total'
  select @j_real_total_amt = StringValue from @j where NAME = 'real_total_amt'
  select @j_refund_amt = StringValue from @j where NAME = 'refund_amt'
  select @j_shippingFee = StringValue from @j where NAME = 'shippingFee'
  select @j_shipperPhone = StringValue from @j where NAME = 'shipperPhone'
  select @j_poiName = StringValue from @j where NAME = 'poiName'
  select @j_poiPhone = StringValue from @j where NAME = 'poiPhone'
  select @j_poiAddress = StringValue from @j where NAME = 'poiAddress'
  select @j_isFavorites = StringValue from @j where NAME = 'isFavorites'
  select @j_isPoiFirstOrder = StringValue from @j where NAME = 'isPoiFirstOrder'
  select @j_cityId = StringValue from @j where NAME = 'cityId'
  select @j_latitude = StringValue from @j where NAME = 'latitude'
  select @j_longitude = StringValue from @j where NAME = 'longitude'
  select @j_recipientName = StringValue from @j where NAME = 'recipientName'
  select @j_recipientPhone = StringValue from @j where NAME = 'recipientPhone'
  select @j_recipientAddress = StringValue from @j where NAME = 'recipientAddress'
  select @j_isThirdShipping = StringValue from @j where NAME = 'isThirdShipping'
  select @j_logisticsCode = StringValue from @j where NAME = 'logisticsCode'
  select @j_logisticsStatus = StringValue from @j where NAME = 'logisticsStatus'
  select @j_deliveryTime = StringValue from @j where NAME = 'deliveryTime'
  select @j_logisticsConfirmTime = StringValue from @j where NAME = 'logisticsConfirmTime'
  select @j_logisticsFetchTime = StringValue from @j where NAME = 'logisticsFetchTime'
  select @j_logisticsSendTime = StringValue from @j where NAME = 'logisticsSendTime'
  select @j_logisticsCompletedTime = StringValue from @j where NAME = 'logisticsCompletedTime'
  select @j_logisticsId = StringValue from @j where NAME = 'logisticsId'
  select @j_logisticsName = StringValue from @j where NAME = 'logisticsName'
  select @j_logisticsDispatcherName = StringValue from @j where NAME = 'logisticsDispatcherName'
  select @j_logisticsDispatcherMobile = StringValue from @j where NAME = 'logisticsDispatcherMobile'
  select @j_hasInvoiced = StringValue from @j where NAME = 'hasInvoiced'
  select @j_invoiceTitle = StringValue from @j where NAME = 'invoiceTitle'
  select @j_last_change = StringValue from @j where NAME = 'last_change'
  select @j_create_date = StringValue from @j where NAME = 'create_date'
  select @j_modify_date = StringValue from @j where NAME = 'modify_date'
  -- A text longer than its column is cut to the column's size (as the embedded store does)
  -- instead of failing the whole save.
  set @j_orderIdView = convert(nvarchar(60), @j_orderIdView)
  set @j_order_type = convert(varchar(4), @j_order_type)
  set @j_original_id = convert(varchar(30), @j_original_id)
  set @j_refundMemo = convert(varchar(200), @j_refundMemo)
  set @j_remark = convert(nvarchar(200), @j_remark)
  set @j_shipperPhone = convert(nvarchar(20), @j_shipperPhone)
  set @j_poiName = convert(nvarchar(100), @j_poiName)
  set @j_poiPhone = convert(nvarchar(20), @j_poiPhone)
  set @j_poiAddress = convert(nvarchar(150), @j_poiAddress)
  set @j_cityId = convert(nvarchar(50), @j_cityId)
  set @j_recipientName = convert(nvarchar(30), @j_recipientName)
  set @j_recipientPhone = convert(nvarchar(20), @j_recipientPhone)
  set @j_recipientAddress = convert(nvarchar(350), @j_recipientAddress)
  set @j_logisticsCode = convert(nvarchar(50), @j_logisticsCode)
  set @j_logisticsStatus = convert(nvarchar(6), @j_logisticsStatus)
  set @j_logisticsName = convert(nvarchar(30), @j_logisticsName)
  set @j_logisticsDispatcherName = convert(nvarchar(28), @j_logisticsDispatcherName)
  set @j_logisticsDispatcherMobile = convert(nvarchar(20), @j_logisticsDispatcherMobile)
  set @j_invoiceTitle = convert(nvarchar(50), @j_invoiceTitle)
  set @j_order_type = isnull(nullif(@j_order_type, ''), '1')
  set @j_isPoiFirstOrder = isnull(nullif(@j_isPoiFirstOrder, ''), '0')
  if exists (select 1 from o2o_t_order where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId)
    update o2o_t_order set
      orderIdView = isnull(@j_orderIdView, orderIdView),
      order_type = isnull(@j_order_type, order_type),
      daySeq = case when @j_daySeq is null then daySeq else nullif(@j_daySeq, '') end,
      payType = case when @j_payType is null then payType else nullif(@j_payType, '') end,
      status = case when @j_status is null then status else nullif(@j_status, '') end,
      original_id = isnull(@j_original_id, original_id),
      refundType = case when @j_refundType is null then refundType else nullif(@j_refundType, '') end,
      refundMemo = isnull(@j_refundMemo, refundMemo),
      isCompleted = case when @j_isCompleted is null then isCompleted else nullif(@j_isCompleted, '') end,
      dinnersNumber = case when @j_dinnersNumber is null then dinnersNumber else nullif(@j_dinnersNumber, '') end,
      remark = isnull(@j_remark, remark),
      orderSendTime = case when @j_orderSendTime is null then orderSendTime else convert(datetime, nullif(@j_orderSendTime, ''), 121) end,
      orderConfirmTime = case when @j_orderConfirmTime is null then orderConfirmTime else convert(datetime, nullif(@j_orderConfirmTime, ''), 121) end,
      orderCancelTime = case when @j_orderCancelTime is null then orderCancelTime else convert(datetime, nullif(@j_orderCancelTime, ''), 121) end,
      orderCompletedTime = case when @j_orderCompletedTime is null then orderCompletedTime else convert(datetime, nullif(@j_orderCompletedTime, ''), 121) end,
      originalPrice = case when @j_originalPrice is null then originalPrice else nullif(@j_originalPrice, '') end,
      total = case when @j_total is null then total else nullif(@j_total, '') end,
      real_total_amt = case when @j_real_total_amt is null then real_total_amt else nullif(@j_real_total_amt, '') end,
      refund_amt = case when @j_refund_amt is null then refund_amt else nullif(@j_refund_amt, '') end,
      shippingFee = case when @j_shippingFee is null then shippingFee else nullif(@j_shippingFee, '') end,
      shipperPhone = isnull(@j_shipperPhone, shipperPhone),
      poiName = isnull(@j_poiName, poiName),
      poiPhone = isnull(@j_poiPhone, poiPhone),
      poiAddress = isnull(@j_poiAddress, poiAddress),
      isFavorites = case when @j_isFavorites is null then isFavorites else nullif(@j_isFavorites, '') end,
      isPoiFirstOrder = case when @j_isPoiFirstOrder is null then isPoiFirstOrder else nullif(@j_isPoiFirstOrder, '') end,
      cityId = isnull(@j_cityId, cityId),
      latitude = case when @j_latitude is null then latitude else nullif(@j_latitude, '') end,
      longitude = case when @j_longitude is null then longitude else nullif(@j_longitude, '') end,
      recipientName = isnull(@j_recipientName, recipientName),
      recipientPhone = isnull(@j_recipientPhone, recipientPhone),
      recipientAddress = isnull(@j_recipientAddress, recipientAddress),
      isThirdShipping = case when @j_isThirdShipping is null then isThirdShipping else nullif(@j_isThirdShipping, '') end,
      logisticsCode = isnull(@j_logisticsCode, logisticsCode),
      logisticsStatus = isnull(@j_logisticsStatus, logisticsStatus),
      deliveryTime = case when @j_deliveryTime is null then deliveryTime else convert(datetime, nullif(@j_deliveryTime, ''), 121) end,
      logisticsConfirmTime = case when @j_logisticsConfirmTime is null then logisticsConfirmTime else convert(datetime, nullif(@j_logisticsConfirmTime, ''), 121) end,
      logisticsFetchTime = case when @j_logisticsFetchTime is null then logisticsFetchTime else convert(datetime, nullif(@j_logisticsFetchTime, ''), 121) end,
      logisticsSendTime = case when @j_logisticsSendTime is null then logisticsSendTime else convert(datetime, nullif(@j_logisticsSendTime, ''), 121) end,
      logisticsCompletedTime = case when @j_logisticsCompletedTime is null then logisticsCompletedTime else convert(datetime, nullif(@j_logisticsCompletedTime, ''), 121) end,
      logisticsId = case when @j_logisticsId is null then logisticsId else nullif(@j_logisticsId, '') end,
      logisticsName = isnull(@j_logisticsName, logisticsName),
      logisticsDispatcherName = isnull(@j_logisticsDispatcherName, logisticsDispatcherName),
      logisticsDispatcherMobile = isnull(@j_logisticsDispatcherMobile, logisticsDispatcherMobile),
      hasInvoiced = case when @j_hasInvoiced is null then hasInvoiced else nullif(@j_hasInvoiced, '') end,
      invoiceTitle = isnull(@j_invoiceTitle, invoiceTitle),
      last_change = case when @j_last_change is null then last_change else nullif(@j_last_change, '') end,
      create_date = case when @j_create_date is null then create_date else convert(datetime, nullif(@j_create_date, ''), 121) end,
      modify_date = case when @j_modify_date is null then modify_date else convert(datetime, nullif(@j_modify_date, ''), 121) end
     where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and orderId = @orderId
  else
    insert into o2o_t_order (wmid, platId, softId, branch_no, orderId, soft_order_no, orderIdView, order_type, daySeq, payType, status, original_id, refundType, refundMemo, isCompleted, dinnersNumber, remark, orderSendTime, orderConfirmTime, orderCancelTime, orderCompletedTime, originalPrice, total, real_total_amt, refund_amt, shippingFee, shipperPhone, poiName, poiPhone, poiAddress, isFavorites, isPoiFirstOrder, cityId, latitude, longitude, recipientName, recipientPhone, recipientAddress, isThirdShipping, logisticsCode, logisticsStatus, deliveryTime, logisticsConfirmTime, logisticsFetchTime, logisticsSendTime, logisticsCompletedTime, logisticsId, logisticsName, logisticsDispatcherName, logisticsDispatcherMobile, hasInvoiced, invoiceTitle, last_change, create_date, modify_date)
    values (@wmid,
            @platid,
            @softid,
            @branch_no,
            @orderId,
            '',
            isnull(@j_orderIdView, ''),
            @j_order_type,
            nullif(@j_daySeq, ''),
            nullif(@j_payType, ''),
            nullif(@j_status, ''),
            @j_original_id,
            nullif(@j_refundType, ''),
            @j_refundMemo,
            nullif(@j_isCompleted, ''),
            nullif(@j_dinnersNumber, ''),
            @j_remark,
            convert(datetime, nullif(@j_orderSendTime, ''), 121),
            convert(datetime, nullif(@j_orderConfirmTime, ''), 121),
            convert(datetime, nullif(@j_orderCancelTime, ''), 121),
            convert(datetime, nullif(@j_orderCompletedTime, ''), 121),
            nullif(@j_originalPrice, ''),
            nullif(@j_total, ''),
            nullif(@j_real_total_amt, ''),
            nullif(@j_refund_amt, ''),
            nullif(@j_shippingFee, ''),
            @j_shipperPhone,
            @j_poiName,
            @j_poiPhone,
            @j_poiAddress,
            nullif(@j_isFavorites, ''),
            nullif(@j_isPoiFirstOrder, ''),
            @j_cityId,
            nullif(@j_latitude, ''),
            nullif(@j_longitude, ''),
            @j_recipientName,
            @j_recipientPhone,
            @j_recipientAddress,
            nullif(@j_isThirdShipping, ''),
            @j_logisticsCode,
            @j_logisticsStatus,
            convert(datetime, nullif(@j_deliveryTime, ''), 121),
            convert(datetime, nullif(@j_logisticsConfirmTime, ''), 121),
            convert(datetime, nullif(@j_logisticsFetchTime, ''), 121),
            convert(datetime, nullif(@j_logisticsSendTime, ''), 121),
            convert(datetime, nullif(@j_logisticsCompletedTime, ''), 121),
            nullif(@j_logisticsId, ''),
            @j_logisticsName,
            @j_logisticsDispatcherName,
            @j_logisticsDispatcherMobile,
            nullif(@j_hasInvoiced, ''),
            @j_invoiceTitle,
            nullif(@j_last_change, ''),
            convert(datetime, nullif(@j_create_date, ''), 121),
            convert(datetime, nullif(@j_modify_date, ''), 121))
end
