-- パッケージ(仕様部)のサンプル

CREATE OR REPLACE PACKAGE public.emp_admin
IS
  /* グローバル変数宣言 */
  g_count integer;

  /* プロシージャ、ファンクション宣言 */
  PROCEDURE hire(p_name varchar2, p_dept integer);
  FUNCTION  salary_of(p_id integer) RETURN numeric;
END emp_admin;
