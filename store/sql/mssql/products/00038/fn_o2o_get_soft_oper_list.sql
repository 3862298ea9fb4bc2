fn_o2o_get_soft_oper_list(@softid varchar(20), @branch_no varchar(6))
-- Operators of the branch and of all branches ('*').
returns table
as
return (
  select oper_id, oper_pw, oper_name, '' as oper_grant, oper_status, role_id as group_no, branch_no,
    oper_memo as remark
  from sys_oper
  where branch_no in ('*', @branch_no)
)
