-- プロシージャのサンプル(PostgreSQL 11 以降)

CREATE OR REPLACE PROCEDURE public.move_stock(from_id integer, to_id integer, qty integer)
AS $$
BEGIN
    UPDATE stock SET amount = amount - qty WHERE item_id = from_id;
    UPDATE stock SET amount = amount + qty WHERE item_id = to_id;
    -- プロシージャの中ではトランザクションを確定できます
    COMMIT;
END;
$$ LANGUAGE plpgsql;

-- OUT/INOUT 引数
CREATE OR REPLACE PROCEDURE public.count_items(INOUT total bigint)
AS $$
BEGIN
    SELECT count(*) INTO total FROM stock;
END;
$$ LANGUAGE plpgsql;

-- 呼び出し例
-- CALL public.move_stock(1, 2, 10);
-- CALL public.count_items(NULL);
