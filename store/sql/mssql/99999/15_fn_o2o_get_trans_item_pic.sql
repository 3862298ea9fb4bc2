fn_o2o_get_trans_item_pic(@wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6),
  @item_no varchar(max), @last_change int)
returns table
as
-- Pictures to upload: the shop's shared pictures (platform 0) that have no Meituan picture of the
-- same key, and, when a platform other than 0 is asked for, the pictures of that platform; both
-- limited to the changes from @last_change on (when positive) and to the item numbers found in
-- the comma list (quotes ignored; whole numbers only) when it is not empty.
return (
  select top (2147483647) u.*
    from (select a.*
            from o2o_t_item_pic a
           where a.wmid = @wmid and a.platId = '0' and a.softId = @softid and a.branch_no = @branch_no
             and not exists (select 1 from o2o_t_item_pic b
                              where b.wmid = a.wmid and b.platId = '1' and b.softId = a.softId
                                and b.branch_no = a.branch_no and b.item_no = a.item_no
                                and b.pic_class = a.pic_class and b.pic_sort = a.pic_sort)
             and (isnull(@last_change, 0) <= 0 or a.last_change >= @last_change)
             and (isnull(@item_no, '') = '' or charindex(',' + a.item_no + ',', ',' + replace(@item_no, '''', '') + ',') > 0)
          union
          select a.*
            from o2o_t_item_pic a
           where isnull(@platid, '') not in ('', '0')
             and a.wmid = @wmid and a.platId = @platid and a.softId = @softid and a.branch_no = @branch_no
             and (isnull(@last_change, 0) <= 0 or a.last_change >= @last_change)
             and (isnull(@item_no, '') = '' or charindex(',' + a.item_no + ',', ',' + replace(@item_no, '''', '') + ',') > 0)) u
   order by u.item_no, u.pic_id
)
