pr_o2o_soft_getitemcls @softid varchar(20), @branch_no varchar(6)
-- POS categories that hold at least one shown item, with the columns of the category record.
as
begin
  set nocount on

  select c.item_clsno as cls_no, c.item_clsname as cls_Name, left(c.item_clsno,2) as cls_pno, '1' as cls_disp,
    0 as cls_sort
  from bi_t_item_cls c
  where exists(select 1 from bi_t_item_info i where i.item_clsno=c.item_clsno and isnull(i.display_flag,'1')='1')
  order by c.item_clsno
end
