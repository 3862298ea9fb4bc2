-- Order lines saved without an original price (or with a negative one) take the list price of
-- the item with the same number.
update d
   set d.org_price = i.item_price
  from o2o_t_order_detail d
       cross apply (select top 1 x.item_price from o2o_t_item_info x
                     where x.item_no = d.item_no and x.item_price is not null
                     order by x.platId) i
 where d.org_price is null or d.org_price < 0
go
