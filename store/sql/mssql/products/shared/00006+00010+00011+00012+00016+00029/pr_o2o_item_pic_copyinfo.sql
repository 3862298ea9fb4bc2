pr_o2o_item_pic_copyinfo @wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6), @item_no varchar(20)
-- Copies the item's POS pictures into o2o_t_item_pic by sort number: pic_path the picture's folder
-- with a trailing backslash, pic_name its file name, last_change the picture transfer cursor. Rows
-- without a path are skipped.
as
begin
  set nocount on

  declare @last_change int
  set @last_change=dbo.fn_o2o_get_trans_maxchange1(@wmid,@platid,@softid,@branch_no,'o2o_t_item_pic','BI')
  update a set pic_name=dbo.fn_o2o_getfilename(s.image_path),
    pic_path=case when dbo.fn_o2o_getfilepath(s.image_path)='' then '' else dbo.fn_o2o_getfilepath(s.image_path)+'\' end,
    last_change=@last_change, modify_date=getdate()
  from o2o_t_item_pic a, sys_t_image s
  where a.wmid=@wmid and a.platId=@platid and a.softId=@softid and a.branch_no=@branch_no and a.item_no=@item_no
    and a.pic_class='I' and s.image_type='I' and s.image_key=@item_no and a.pic_sort=s.image_no
    and isnull(s.image_path,'')<>''
  insert into o2o_t_item_pic(wmid, platId, softId, branch_no, item_no, pic_class, pic_id, pic_name, pic_path, pic_uri,
    pic_sort, last_change, create_date, modify_date)
  select @wmid, @platid, @softid, @branch_no, @item_no, 'I', '', dbo.fn_o2o_getfilename(s.image_path),
    case when dbo.fn_o2o_getfilepath(s.image_path)='' then '' else dbo.fn_o2o_getfilepath(s.image_path)+'\' end,
    '', s.image_no, @last_change, getdate(), getdate()
  from sys_t_image s
  where s.image_type='I' and s.image_key=@item_no and isnull(s.image_path,'')<>''
    and not exists(select 1 from o2o_t_item_pic a where a.wmid=@wmid and a.platId=@platid and a.softId=@softid
      and a.branch_no=@branch_no and a.item_no=@item_no and a.pic_class='I' and a.pic_sort=s.image_no)
  return 0
end
