fn_o2o_get_soft_pos_list(@softid varchar(20), @branch_no varchar(6))
-- Tills of the branch: its network setup rows; the computer name is the till's code.
returns table
as
return (
  select jh_no as pos_no, jh_name as pos_name, computer_name as pos_code, ip_address as pos_ip, branch_no,
    memo as remark
  from netsetup
  where branch_no=@branch_no
)
