string $s = "hello"
string $t = $s + " world"
int $n = 7 % 3
float $f = 1.0 / 3.0
bool $b = $n == 1 && $f < 1.0
