pr_o2o_del_nvprint_model
  @softid varchar(20),
  @model_style int,
  @model_id varchar(40)
as
-- Deletes a print template and records the deletion (template id, style, product) for the
-- clients that still have it.
begin
  set nocount on
  delete from o2o_t_nvprint_model where softId = @softid and model_style = @model_style and model_id = @model_id
  if exists (select 1 from o2o_t_delete_record
              where del_table = 'o2o_t_nvprint_model' and del_flag = 0 and del_key1 = @model_id
                and del_key2 = cast(@model_style as varchar(10)) and del_key3 = @softid
                and del_key4 = '' and del_key5 = '')
    update o2o_t_delete_record set del_date = getdate()
     where del_table = 'o2o_t_nvprint_model' and del_flag = 0 and del_key1 = @model_id
       and del_key2 = cast(@model_style as varchar(10)) and del_key3 = @softid and del_key4 = '' and del_key5 = ''
  else
    insert into o2o_t_delete_record (del_table, del_key1, del_key2, del_key3, del_key4, del_key5, del_flag, del_date)
    values ('o2o_t_nvprint_model', @model_id, cast(@model_style as varchar(10)), @softid, '', '', 0, getdate())
end
