-- The demo server's sample database: a small shop with Chinese and emoji text.
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE DATABASE demo_shop DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE demo_shop;
CREATE TABLE customers (
    id INT PRIMARY KEY AUTO_INCREMENT,
    name VARCHAR(64) NOT NULL,
    city VARCHAR(64) NOT NULL,
    note VARCHAR(255)
);
CREATE TABLE products (
    id INT PRIMARY KEY AUTO_INCREMENT,
    title VARCHAR(128) NOT NULL,
    price DECIMAL(10, 2) NOT NULL,
    stock INT NOT NULL DEFAULT 0
);
CREATE TABLE orders (
    id INT PRIMARY KEY AUTO_INCREMENT,
    customer_id INT NOT NULL,
    product_id INT NOT NULL,
    quantity INT NOT NULL,
    ordered_at DATETIME NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers (id),
    FOREIGN KEY (product_id) REFERENCES products (id)
);
INSERT INTO customers (name, city, note) VALUES
    ('张伟', '北京', '老客户 🎉'),
    ('李娜', '上海', '喜欢绿茶 🍵'),
    ('王芳', '广州', NULL),
    ('陈杰', '深圳', '周末送货 🚚');
INSERT INTO products (title, price, stock) VALUES
    ('龙井绿茶 250g', 88.00, 40),
    ('景德镇茶杯 🍶', 36.50, 120),
    ('竹制茶盘', 129.90, 15);
INSERT INTO orders (customer_id, product_id, quantity, ordered_at) VALUES
    (1, 1, 2, '2026-11-02 10:15:00'),
    (2, 2, 6, '2026-11-03 14:40:00'),
    (4, 3, 1, '2026-11-05 09:05:00');
CREATE VIEW order_totals AS
    SELECT o.id, c.name, p.title, o.quantity * p.price AS total
    FROM orders o JOIN customers c ON c.id = o.customer_id JOIN products p ON p.id = o.product_id;
