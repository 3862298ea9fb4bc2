fn_o2o_get_soft_branch_list(@softid varchar(20))
-- Chain retail back office. Its tables as read here: bi_t_branch_info (branch_no, branch_name,
-- branch_man, branch_tel, branch_fax, branch_email, zip, address, display_flag '1' shown),
-- sa_t_operator_i (oper_id, oper_name, oper_pw, oper_status '1' active, oper_group, branch_no '*' =
-- all branches, memo), netsetup (branch_no, jh_no, jh_name, computer_name, ip_address, memo),
-- bi_t_item_cls (item_clsno, item_clsname), bi_t_item_info (item_no, which is also the item's barcode,
-- item_subno, item_name, item_subname as short name, item_clsno, item_brand, unit_no, item_size, price
-- as cost, sale_price, display_flag '1' shown), sys_t_image (image_type 'I', image_key = item_no,
-- image_no, image_path), sys_t_system (sys_var_id, sys_var_value). Branches: those whose number has 2
-- characters and that are shown.
returns table
as
return (
  select branch_no, branch_name, branch_man, branch_tel, address as branch_addr, '' as remark
  from bi_t_branch_info
  where len(branch_no)=2 and isnull(display_flag,'1')='1'
)
