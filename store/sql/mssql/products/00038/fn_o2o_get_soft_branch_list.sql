fn_o2o_get_soft_branch_list(@softid varchar(20))
-- Catering back office on the pine POS tables in SQL Server: bi_branch (branch_no, branch_name,
-- branch_man, branch_tel, branch_addr, branch_zip, branch_email, branch_fax, branch_status '01' open),
-- sys_oper (oper_id, oper_pw, oper_name, oper_status, role_id, branch_no '*' = all, oper_memo), sys_jh
-- (branch_no, jh_no, jh_name, jh_terminal, jh_state '1' in use), sys_param (sys_id, sys_value; '1004'
-- + branch names the takeaway till, 'g_branch_no' the default branch), bi_cls (cls_no, cls_name),
-- bi_item (item_id, item_subno, cls_no, item_name, py_code, unit_no, item_size, sale_prc,
-- item_barcode, item_status '01' active, item_flag '00'/'04' sold), bi_pic (item_id, pic_sort,
-- pic_path). Branches: open ones with a 4-character number.
returns table
as
return (
  select branch_no, branch_name, branch_man, branch_tel, branch_addr, '' as remark
  from bi_branch
  where len(branch_no)=4 and branch_status='01'
)
