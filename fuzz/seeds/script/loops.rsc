int $g = 40
float $v[2] = float[2] {1.5, 2.5}
func int Twice(int $x) { return $x * 2 }
int $i = 0
while $i < 3 do $i++ {
  $g += Twice($i)
}
if $g > 45
  $v[1] = 3.5
else
  $v[0] = 0.5
{ int $a = 1; $a = $a + 1 }
