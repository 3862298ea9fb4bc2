-- Order lines saved without an original price take the list price of their item.
update o2o_t_order_detail
   set org_price = (select i.item_price from o2o_t_item_info i
                     where i.item_no = o2o_t_order_detail.item_no and i.item_price is not null
                     order by i.platId limit 1)
 where (org_price is null or org_price < 0)
   and exists(select 1 from o2o_t_item_info i where i.item_no = o2o_t_order_detail.item_no and i.item_price is not null);
