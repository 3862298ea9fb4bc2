fn_o2o_get_trans_item_cls(@wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6),
  @cls_no varchar(max), @last_change int)
returns table
as
-- Categories to upload: the shop's shared categories (platform 0) that have no Meituan category of
-- the same number, and the categories of the platform; both limited to the changes from
-- @last_change on (when positive) and to the numbers of the comma list
-- (quotes ignored; whole numbers only, so "1" does not match "10") when it is not empty.
return (
  select top (2147483647) u.*
    from (select a.*
            from o2o_t_item_cls a
           where a.wmid = @wmid and a.platId = '0' and a.softId = @softid and a.branch_no = @branch_no
             and not exists (select 1 from o2o_t_item_cls b
                              where b.wmid = a.wmid and b.platId = '1' and b.softId = a.softId
                                and b.branch_no = a.branch_no and b.cls_no = a.cls_no)
             and (isnull(@last_change, 0) <= 0 or a.last_change >= @last_change)
             and (isnull(@cls_no, '') = '' or charindex(',' + a.cls_no + ',', ',' + replace(@cls_no, '''', '') + ',') > 0)
          union
          select a.*
            from o2o_t_item_cls a
           where a.wmid = @wmid and a.platId = @platid and a.softId = @softid and a.branch_no = @branch_no
             and (isnull(@last_change, 0) <= 0 or a.last_change >= @last_change)
             and (isnull(@cls_no, '') = '' or charindex(',' + a.cls_no + ',', ',' + replace(@cls_no, '''', '') + ',') > 0)) u
   order by u.cls_no
)
