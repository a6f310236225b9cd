-- A small demo database for trying the program: a few schemas with the common kinds of object.
CREATE SCHEMA sales;
CREATE TABLE sales.customer (
    customer_id   integer PRIMARY KEY,
    name          varchar(100) NOT NULL,
    kana          varchar(100),
    created_at    timestamp NOT NULL DEFAULT now()
);
COMMENT ON TABLE sales.customer IS '顧客';
-- A row policy to look at (row security stays off for the table).
CREATE POLICY customer_read ON sales.customer FOR SELECT TO PUBLIC USING (customer_id > 0);
COMMENT ON COLUMN sales.customer.name IS '顧客名';
CREATE TABLE sales.orders (
    order_id      bigserial PRIMARY KEY,
    customer_id   integer NOT NULL REFERENCES sales.customer,
    ordered_on    date NOT NULL,
    amount        numeric(12,2) NOT NULL CHECK (amount >= 0)
);
CREATE INDEX orders_customer_idx ON sales.orders (customer_id);
CREATE INDEX customer_name_idx ON sales.customer (name);
CREATE TABLE sales.order_log (
    logged_on  date NOT NULL,
    message    text
) PARTITION BY RANGE (logged_on);
CREATE TABLE sales.order_log_2026 PARTITION OF sales.order_log
    FOR VALUES FROM ('2026-01-01') TO ('2027-01-01');
CREATE VIEW sales.customer_total AS
    SELECT c.customer_id, c.name, sum(o.amount) AS total
      FROM sales.customer c LEFT JOIN sales.orders o USING (customer_id)
     GROUP BY c.customer_id, c.name;
CREATE MATERIALIZED VIEW sales.monthly AS
    SELECT date_trunc('month', ordered_on) AS month, sum(amount) AS total
      FROM sales.orders GROUP BY 1;
CREATE SEQUENCE sales.invoice_no START 1000;
CREATE FUNCTION sales.customer_count() RETURNS bigint LANGUAGE sql
    AS $$ SELECT count(*) FROM sales.customer $$;
CREATE FUNCTION sales.touch_order() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.ordered_on := coalesce(NEW.ordered_on, current_date);
    RETURN NEW;
END
$$;
CREATE TRIGGER orders_touch BEFORE INSERT ON sales.orders
    FOR EACH ROW EXECUTE FUNCTION sales.touch_order();
CREATE FUNCTION sales.order_sum(p_customer integer, p_since date DEFAULT NULL)
    RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
    v_total numeric := 0;
    r record;
BEGIN
    -- 期間の指定がなければ全期間を合計する
    FOR r IN SELECT amount FROM sales.orders
              WHERE customer_id = p_customer
                AND (p_since IS NULL OR ordered_on >= p_since) LOOP
        v_total := v_total + r.amount;  -- 金額は税込み
    END LOOP;
    RETURN v_total;
END
$$;
COMMENT ON FUNCTION sales.order_sum(integer, date) IS '顧客の受注合計';
CREATE EXTENSION IF NOT EXISTS pldbgapi;
-- SQLキャッチ and テーブルアクセス表 read the statement statistics of the server (the demo
-- server loads them at its start).
CREATE EXTENSION IF NOT EXISTS pg_stat_statements;
CREATE TYPE sales.order_state AS ENUM ('new', 'shipped', 'closed');

INSERT INTO sales.customer VALUES
    (1, '山田 太郎', 'ヤマダ タロウ', '2026-04-01 09:00'),
    (2, '佐藤 花子', 'サトウ ハナコ', '2026-04-02 10:30'),
    (3, 'Tanaka Ltd.', NULL, '2026-05-10 15:45');
INSERT INTO sales.orders (customer_id, ordered_on, amount) VALUES
    (1, '2026-04-03', 1200.00), (1, '2026-05-01', 350.50), (2, '2026-05-04', 98000.00);
REFRESH MATERIALIZED VIEW sales.monthly;

CREATE TABLE public.memo (id serial PRIMARY KEY, body text);
-- The file names of the script output by object: the script-name table of スクリプト出力.
CREATE TABLE public.script_names (owner varchar(255), object_name varchar(255), object_type varchar(255),
                                  script_name varchar(255));
INSERT INTO public.script_names VALUES
    ('sales', 'customer', 'TABLE', 'customer_table.sql'),
    ('sales', 'orders', 'TABLE', 'orders_table.sql'),
    ('sales', 'order_sum', 'FUNCTION', 'order_sum_function.sql');
