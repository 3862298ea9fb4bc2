fn_o2o_get_soft_pos_list(@softid varchar(20), @branch_no varchar(6))
-- Tills in use of the branch and of all branches.
returns table
as
return (
  select jh_no as pos_no, jh_name as pos_name, jh_terminal as pos_code, '' as pos_ip, branch_no, '' as remark
  from sys_jh
  where jh_state='1' and branch_no in ('*', @branch_no)
)
