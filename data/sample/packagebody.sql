-- パッケージ(本体)のサンプル

CREATE OR REPLACE PACKAGE BODY public.emp_admin
IS
  PROCEDURE hire(p_name varchar2, p_dept integer)
  IS
  BEGIN
    INSERT INTO emp (name, dept) VALUES (p_name, p_dept);
    g_count := g_count + 1;
  END;

  FUNCTION salary_of(p_id integer) RETURN numeric
  IS
    v_salary numeric;
  BEGIN
    SELECT salary INTO v_salary FROM emp WHERE id = p_id;
    RETURN v_salary;
  END;
END emp_admin;
