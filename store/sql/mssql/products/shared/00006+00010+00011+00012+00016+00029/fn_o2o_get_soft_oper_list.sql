fn_o2o_get_soft_oper_list(@softid varchar(20), @branch_no varchar(6))
-- Active operators of the branch and those of all branches ('*').
returns table
as
return (
  select oper_id, oper_pw, oper_name, '' as oper_grant, oper_status, oper_group as group_no, branch_no,
    memo as remark
  from sa_t_operator_i
  where isnull(oper_status,'1')='1' and branch_no in ('*', @branch_no)
)
