pr_o2o_soft_getitemcls @softid varchar(20), @branch_no varchar(6)
-- POS categories that hold at least one active item, with the columns of the category record.
as
begin
  set nocount on

  select c.cls_no, c.cls_name as cls_Name, left(c.cls_no,2) as cls_pno, '1' as cls_disp, 0 as cls_sort
  from bi_cls c
  where exists(select 1 from bi_item i where i.cls_no=c.cls_no and i.item_id<>0 and i.item_status='01'
    and i.item_flag in ('00','04'))
  order by c.cls_no
end
