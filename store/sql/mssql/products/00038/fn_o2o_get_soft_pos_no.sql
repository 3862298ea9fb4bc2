fn_o2o_get_soft_pos_no(@softid varchar(20), @branch_no varchar(6), @host_name varchar(50))
-- This computer's till: the first till in use of the branch whose terminal name is the host name. With
-- an empty host name the branch's takeaway till (sys_param '1004' + branch) when set, else its first
-- till. An empty text when none.
returns varchar(10)
as
begin
  declare @pos_no varchar(10)
  if isnull(@host_name,'')=''
    select top 1 @pos_no=sys_value from sys_param where sys_id='1004'+@branch_no and isnull(sys_value,'')<>''
  if @pos_no is null
    select top 1 @pos_no=jh_no from sys_jh
    where jh_state='1' and branch_no in ('*', @branch_no) and (isnull(@host_name,'')='' or jh_terminal=@host_name)
    order by jh_no
  return isnull(@pos_no,'')
end
