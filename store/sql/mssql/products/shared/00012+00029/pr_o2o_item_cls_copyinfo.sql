pr_o2o_item_cls_copyinfo @wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6), @cls_no varchar(15)
-- Copies a POS category into o2o_t_item_cls: parent = first two characters of the number, shown, sort
-- 0, last_change = the category transfer cursor.
as
begin
  set nocount on

  declare @cls_name varchar(60), @last_change int
  if isnull(@cls_no,'')=''
  begin
    raiserror(N'商品类别编码不能为空',16,1)
    return 1
  end
  select @cls_name=item_clsname from bi_t_item_cls where item_clsno=@cls_no
  if @@rowcount=0
  begin
    raiserror(N'商品类别[%s]不存在',16,1,@cls_no)
    return 1
  end
  set @last_change=dbo.fn_o2o_get_trans_maxchange1(@wmid,@platid,@softid,@branch_no,'o2o_t_item_cls','BI')
  if exists(select 1 from o2o_t_item_cls where wmid=@wmid and platId=@platid and softId=@softid
      and branch_no=@branch_no and cls_no=@cls_no)
    update o2o_t_item_cls set cls_Name=@cls_name, cls_pno=left(@cls_no,2), cls_disp='1', cls_sort=0,
      last_change=@last_change, modify_date=getdate()
    where wmid=@wmid and platId=@platid and softId=@softid and branch_no=@branch_no and cls_no=@cls_no
  else
    insert into o2o_t_item_cls(wmid, platId, softId, branch_no, cls_no, cls_Name, cls_pno, cls_disp, cls_sort,
      last_change, create_date, modify_date)
    values(@wmid, @platid, @softid, @branch_no, @cls_no, @cls_name, left(@cls_no,2), '1', 0, @last_change,
      getdate(), getdate())
  return 0
end
