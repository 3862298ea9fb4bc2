fn_o2o_get_soft_pos_no(@softid varchar(20), @branch_no varchar(6), @host_name varchar(50))
-- This computer's till: the first till of the branch (by number) whose computer name is the host name;
-- with an empty host name the first till of the branch; an empty text when none.
returns varchar(10)
as
begin
  declare @pos_no varchar(10)
  select top 1 @pos_no=jh_no from netsetup
  where branch_no=@branch_no and (isnull(@host_name,'')='' or computer_name=@host_name)
  order by jh_no
  return isnull(@pos_no,'')
end
