// Bullet physics backend (being built).
